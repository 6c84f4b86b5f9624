/*
 * Changes process-wide test state in constructors and puts it back in destructors: the project
 * directory, one environment variable, the client's socket platform and its worker. Most scopes
 * keep the old value in the object, so nested scopes on the same state must end in reverse order.
 * The last function instead disconnects the client, waits for its worker and ticks the engine.
 */
#include "TestScopes.h"

#include "EngineLoop.h"
#include "EngineTestSupport.h"
#include "Misc/Paths.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"

#include <cstdlib>

FProjectDirectoryScope::FProjectDirectoryScope(const FString& Directory) { FPaths::setProjectDir(Directory); }

FProjectDirectoryScope::~FProjectDirectoryScope() { FPaths::setProjectDir(FString()); }

FEnvironmentScope::FEnvironmentScope(std::string InName, const std::optional<std::string>& Value)
    : Name(std::move(InName))
{
    // The old value is copied before setenv, which may invalidate getenv's pointer. An unset
    // variable leaves Previous without a value, which differs from an empty one.
    if (const char* Old = std::getenv(Name.c_str()))
        Previous = Old;
    if (Value)
        ::setenv(Name.c_str(), Value->c_str(), 1);
    else
        ::unsetenv(Name.c_str());
}

FEnvironmentScope::~FEnvironmentScope()
{
    if (Previous)
        ::setenv(Name.c_str(), Previous->c_str(), 1);
    else
        ::unsetenv(Name.c_str());
}

FSocketPlatformScope::FSocketPlatformScope() : Previous(UTarnwickBPLibrary::clientTarget->socketPlatform.load()) {}

FSocketPlatformScope::~FSocketPlatformScope() { UTarnwickBPLibrary::clientTarget->socketPlatform = Previous; }

FStandInWorkerScope::FStandInWorkerScope() : Previous(UTarnwickBPLibrary::clientTarget->ftpThread)
{
    UTarnwickBPLibrary::clientTarget->ftpThread = new FTarnwickThread(UTarnwickBPLibrary::clientTarget);
}

FStandInWorkerScope::~FStandInWorkerScope()
{
    FTarnwickThread* StandIn = UTarnwickBPLibrary::clientTarget->ftpThread;
    UTarnwickBPLibrary::clientTarget->ftpThread = Previous;
    delete StandIn;
}

void FIdleClientOnExit::leaveClientIdle()
{
    UTarnwickBPLibrary* Client = UTarnwickBPLibrary::clientTarget;
    FTarnwickThread* Worker = Client ? Client->ftpThread : nullptr;
    if (!Worker)
        return;
    // A disconnect without a connection sends nothing and waits for nothing.
    UTarnwickBPLibrary::disconnectFTP_Server();
    EXPECT_TRUE(pumpUntil([Worker] { return Worker->isSuspended(); }, 30)) << "the worker did not become idle";
    // The deliveries that the last job posted.
    FEngineLoop::tick();
}
