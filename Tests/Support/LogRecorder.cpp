/*
 * Keeps a copy of each received log line under one mutex and answers questions about the copies.
 * receive() is the writer and signals a condition variable on which waitFor() sleeps, while the
 * other queries look once at what has come so far.
 */
#include "LogRecorder.h"

void FLogRecorder::receive(const FLogLine& Line)
{
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Recorded.push_back(Line);
    }
    Written.notify_all();
}

bool FLogRecorder::waitFor(ELogVerbosity::Type Verbosity, const FString& Text, int32 Count, double TimeoutSeconds) const
{
    std::unique_lock<std::mutex> Guard(Lock);
    // The predicate runs before the first sleep, so lines recorded earlier count, and a Count of 0
    // holds at once.
    return Written.wait_for(Guard, std::chrono::duration<double>(TimeoutSeconds), [&] {
        int32 Seen = 0;
        for (const FLogLine& Line : Recorded)
            Seen += Line.Verbosity == Verbosity && Line.Text == Text;
        return Seen >= Count;
    });
}

std::vector<FLogLine> FLogRecorder::lines() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return Recorded;
}

int32 FLogRecorder::count(ELogVerbosity::Type Verbosity, const FString& Text) const
{
    std::lock_guard<std::mutex> Guard(Lock);
    int32 Count = 0;
    for (const FLogLine& Line : Recorded)
        Count += Line.Verbosity == Verbosity && Line.Text == Text;
    return Count;
}

bool FLogRecorder::anyContains(const FString& Needle) const
{
    std::lock_guard<std::mutex> Guard(Lock);
    for (const FLogLine& Line : Recorded)
    {
        if (Line.Text.Contains(Needle, ESearchCase::CaseSensitive))
            return true;
    }
    return false;
}
