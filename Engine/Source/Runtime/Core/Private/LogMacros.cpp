/*
 * Passes each log line to standard error, if enabled, and to the registered outputs. One mutex
 * guards both the switch and the list of outputs, and writeLogLine() holds it during the whole
 * delivery. Outputs are kept as plain pointers that the list does not own, so they take themselves
 * out on destruction.
 */
#include "Logging/LogMacros.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

FLogCategory LogTemp{TEXT("LogTemp"), ELogVerbosity::Log};

namespace
{
// Threads may still log while the program exits, so these are never destroyed.
std::mutex& outputsLock()
{
    static std::mutex& Lock = *new std::mutex;
    return Lock;
}

std::vector<FLogOutput*>& outputs()
{
    static std::vector<FLogOutput*>& List = *new std::vector<FLogOutput*>;
    return List;
}

bool& toStandardError()
{
    static bool Enabled = true;
    return Enabled;
}
} // namespace

const TCHAR* ELogVerbosity::toText(Type Verbosity)
{
    switch (Verbosity)
    {
    case Fatal:
        return TEXT("Fatal");
    case Error:
        return TEXT("Error");
    case Warning:
        return TEXT("Warning");
    case Display:
        return TEXT("Display");
    case Log:
        return TEXT("Log");
    case Verbose:
        return TEXT("Verbose");
    default:
        return TEXT("NoLogging");
    }
}

void setLogToStandardError(bool Enabled)
{
    std::lock_guard<std::mutex> Guard(outputsLock());
    toStandardError() = Enabled;
}

bool logsToStandardError()
{
    std::lock_guard<std::mutex> Guard(outputsLock());
    return toStandardError();
}

FString formatLogLine(const FLogLine& Line)
{
    return Line.Category + TEXT(": ") + ELogVerbosity::toText(Line.Verbosity) + TEXT(": ") + Line.Text;
}

void writeLogLine(const FLogCategory& Category, ELogVerbosity::Type Verbosity, const FString& Text)
{
    const FLogLine Line{FString(Category.Name), Verbosity, Text};
    // Held while outputs run, so they all see lines in the same order. The mutex is not recursive:
    // receive() must not log, nor start or stop an output.
    std::lock_guard<std::mutex> Guard(outputsLock());
    if (toStandardError())
    {
        std::fprintf(stderr, "%s\n", formatLogLine(Line).ToUtf8().c_str());
    }
    for (FLogOutput* Output : outputs())
    {
        Output->receive(Line);
    }
}

void FLogOutput::startReceiving()
{
    std::lock_guard<std::mutex> Guard(outputsLock());
    // Duplicates are not filtered; an output added twice gets each line twice.
    outputs().push_back(this);
}

FLogOutput::~FLogOutput() { stopReceiving(); }

void FLogOutput::stopReceiving()
{
    // Waits for a delivery under way on another thread, so none is still using this output
    // afterwards.
    std::lock_guard<std::mutex> Guard(outputsLock());
    auto& List = outputs();
    // Removes every entry of this output and does nothing if there is none, so repeated calls are
    // harmless.
    List.erase(std::remove(List.begin(), List.end(), this), List.end());
}
