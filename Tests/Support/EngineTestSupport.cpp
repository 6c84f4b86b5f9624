#include "EngineTestSupport.h"

#include <chrono>

void startEngineForTests()
{
    FEngineLoop::start({FString(TEXT("Tarnwick")), FString(TEXT("Corvane"))});
}

bool pumpUntil(const std::function<bool()>& Done, double TimeoutSeconds)
{
    return FEngineLoop::tickUntil(Done, TimeoutSeconds);
}

