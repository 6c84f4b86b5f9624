#pragma once

#include "Containers/UnrealString.h"

#include <functional>

namespace ELogVerbosity
{
enum Type : uint8
{
    NoLogging = 0,
    Fatal,
    Error,
    Warning,
    Display,
    Log,
    Verbose,
};
const TCHAR* toText(Type Verbosity);
} // namespace ELogVerbosity

struct FLogCategory
{
    const TCHAR* Name;
    ELogVerbosity::Type MaxVerbosity;

    bool admits(ELogVerbosity::Type Verbosity) const { return Verbosity <= MaxVerbosity; }
};

// The general category of the engine.
extern FLogCategory LogTemp;

struct FLogLine
{
    FString Category;
    ELogVerbosity::Type Verbosity;
    FString Text;
};

// Writes one line to standard error and to every attached output.
void writeLogLine(const FLogCategory& Category, ELogVerbosity::Type Verbosity, const FString& Text);
// A line as standard error shows it, without its line end: "LogTemp: Warning: text".
FString formatLogLine(const FLogLine& Line);

// An extra receiver of log lines (tests attach one to read what was written). Lines may come from any thread.
class FLogOutput
{
public:
    FLogOutput() = default;
    virtual ~FLogOutput();
    FLogOutput(const FLogOutput&) = delete;
    FLogOutput& operator=(const FLogOutput&) = delete;

    virtual void receive(const FLogLine& Line) = 0;

protected:
    // Puts this output on the log. A line may reach it from another thread at once, so the most derived
    // constructor calls it last, once every member that receive uses exists.
    void startReceiving();
    // Takes this output off the log; after it returns no line reaches it. An output whose state would be gone
    // before this base's destructor runs calls it first in its own destructor.
    void stopReceiving();
};

// Standard error gets nothing while this is false; it is true until the program says otherwise.
void setLogToStandardError(bool Enabled);
bool logsToStandardError();

#define UE_LOG(CategoryName, VerbosityName, Format, ...)                                                           \
    do                                                                                                             \
    {                                                                                                              \
        if ((CategoryName).admits(ELogVerbosity::VerbosityName))                                                   \
            writeLogLine((CategoryName), ELogVerbosity::VerbosityName, FString::Printf(Format, ##__VA_ARGS__));    \
    } while (0)
