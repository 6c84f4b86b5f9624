#pragma once

#include "Logging/LogMacros.h"

#include <mutex>
#include <vector>

// Records every log line written while it exists, from any thread.
class FLogRecorder : public FLogOutput
{
public:
    void receive(const FLogLine& Line) override;

    std::vector<FLogLine> lines() const;
    int32 count(ELogVerbosity::Type Verbosity, const FString& Text) const;
    // True when some line's text contains Needle.
    bool anyContains(const FString& Needle) const;

private:
    mutable std::mutex Lock;
    std::vector<FLogLine> Recorded;
};
