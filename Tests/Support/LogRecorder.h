#pragma once

#include "Logging/LogMacros.h"

#include <condition_variable>
#include <mutex>
#include <vector>

// Records every log line written while it exists, from any thread.
class FLogRecorder : public FLogOutput
{
public:
    FLogRecorder() { startReceiving(); }
    // A line from another thread may come while the recorder goes.
    ~FLogRecorder() override { stopReceiving(); }
    void receive(const FLogLine& Line) override;

    std::vector<FLogLine> lines() const;
    int32 count(ELogVerbosity::Type Verbosity, const FString& Text) const;
    // True when some line's text contains Needle.
    bool anyContains(const FString& Needle) const;
    // Waits, without running game-thread tasks, until Count lines of that verbosity and text have been written.
    bool waitFor(ELogVerbosity::Type Verbosity, const FString& Text, int32 Count = 1, double TimeoutSeconds = 10) const;

private:
    mutable std::mutex Lock;
    mutable std::condition_variable Written;
    std::vector<FLogLine> Recorded;
};
