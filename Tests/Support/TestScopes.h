#pragma once

// What outlives a test. A test program runs all its tests in one process, and this state belongs to the process,
// not to a test:
//   - the client target (UTarnwickBPLibrary::clientTarget): the handlers bound to its events, and its resolver;
//   - its worker: the control connection, the jobs still queued or running and the deliveries they posted, and
//     the IP type it spoke last (after an IPv6 session the passive request is EPSV, also on IPv4);
//   - the client's socket platform (SYSTEM, once chosen, has no way back through the library);
//   - the worker's transfer permission: a cancel (cancelFileTransfer, and the one that disconnectFTP_Server makes)
//     holds until the worker starts its next job. Every job starts permitted, so no later job sees it, but a test
//     that reads the permission cancels on a stand-in worker (FStandInWorkerScope);
//   - the project directory (FPaths::setProjectDir) and the environment variables;
//   - the log's output to standard error (setLogToStandardError);
//   - the worker's job interceptor (FTarnwickThread::jobInterceptorForTests, see FQueuedJobs).
// A test that changes one of them puts it back through one of the guards below (or FQueuedJobs), which also
// restore it when a failed assertion ends the test early. A test that connects leaves the client idle and
// disconnected (FIdleClientOnExit); recorders unbind themselves when they go.

#include "CoreMinimal.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

class FTarnwickThread;

// Runs Action when it goes.
class FOnScopeExit
{
public:
    explicit FOnScopeExit(std::function<void()> InAction) : Action(std::move(InAction)) {}
    ~FOnScopeExit()
    {
        if (Action)
            Action();
    }
    FOnScopeExit(const FOnScopeExit&) = delete;
    FOnScopeExit& operator=(const FOnScopeExit&) = delete;

private:
    std::function<void()> Action;
};

// Sets the project directory; on exit the default (no setting) is back.
class FProjectDirectoryScope
{
public:
    explicit FProjectDirectoryScope(const FString& Directory);
    ~FProjectDirectoryScope();
    FProjectDirectoryScope(const FProjectDirectoryScope&) = delete;
    FProjectDirectoryScope& operator=(const FProjectDirectoryScope&) = delete;
};

// Sets an environment variable (or removes it, for no value); on exit the variable is as it was.
class FEnvironmentScope
{
public:
    FEnvironmentScope(std::string InName, const std::optional<std::string>& Value);
    ~FEnvironmentScope();
    FEnvironmentScope(const FEnvironmentScope&) = delete;
    FEnvironmentScope& operator=(const FEnvironmentScope&) = delete;

private:
    std::string Name;
    std::optional<std::string> Previous;
};

// Keeps the client's socket platform as it was when made, whatever the test chooses.
class FSocketPlatformScope
{
public:
    FSocketPlatformScope();
    ~FSocketPlatformScope();
    FSocketPlatformScope(const FSocketPlatformScope&) = delete;
    FSocketPlatformScope& operator=(const FSocketPlatformScope&) = delete;

private:
    uint8 Previous;
};

// Gives the client a worker of its own, idle, while it exists, and the client's worker back when it goes: what
// the test does to the worker itself (a cancel) stays with the stand-in. Make it while no job of the test runs.
class FStandInWorkerScope
{
public:
    FStandInWorkerScope();
    ~FStandInWorkerScope();
    FStandInWorkerScope(const FStandInWorkerScope&) = delete;
    FStandInWorkerScope& operator=(const FStandInWorkerScope&) = delete;

private:
    FTarnwickThread* Previous;
};

// Disconnects the client when it goes and waits until the worker is idle and what it posted has run, so that
// no connection, job or delivery of this test reaches the next one. Free when nothing is connected. Make it
// before the recorders and servers of the test, so that it goes after them.
class FIdleClientOnExit
{
public:
    FIdleClientOnExit() = default;
    ~FIdleClientOnExit() { leaveClientIdle(); }
    FIdleClientOnExit(const FIdleClientOnExit&) = delete;
    FIdleClientOnExit& operator=(const FIdleClientOnExit&) = delete;

    static void leaveClientIdle();
};

// Names a parameterised test's case by its Name field:
//   INSTANTIATE_TEST_SUITE_P(Cases, Suite, testing::Values(...), FCaseName());
struct FCaseName
{
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& Info) const
    {
        return std::string(Info.param.Name);
    }
};
