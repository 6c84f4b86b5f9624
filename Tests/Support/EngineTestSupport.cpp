#include "EngineTestSupport.h"

#include "Logging/LogMacros.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

void startEngineForTests()
{
    // As the program does for its users: tools/test quiets the log of every test program this way.
    const char* Quiet = std::getenv("TARNWICK_LOG_QUIET");
    if (Quiet && std::strcmp(Quiet, "1") == 0)
        setLogToStandardError(false);
    FEngineLoop::start({FString(TEXT("Tarnwick")), FString(TEXT("Corvane"))});
}

bool pumpUntil(const std::function<bool()>& Done, double TimeoutSeconds)
{
    return FEngineLoop::tickUntil(Done, TimeoutSeconds);
}

