#pragma once

#include "EngineTestSupport.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"

#include <vector>

// Records every job queued while it exists. On the way out it lets the worker drain its queue (and the game
// thread run what the worker posted), so that no job is still running when the test process ends.
struct FQueuedJobs
{
    std::vector<FFTPJobDataStruct> Jobs;

    FQueuedJobs()
    {
        FTarnwickThread::jobQueuedObserverForTests = [this](const FFTPJobDataStruct& Job) { Jobs.push_back(Job); };
    }
    ~FQueuedJobs()
    {
        FTarnwickThread::jobQueuedObserverForTests = nullptr;
        waitForIdleWorker();
    }

    static void waitForIdleWorker()
    {
        FTarnwickThread* Worker = UTarnwickBPLibrary::clientTarget ? UTarnwickBPLibrary::clientTarget->ftpThread : nullptr;
        if (Worker)
            pumpUntil([Worker] { return Worker->isSuspended(); }, 10.0);
    }
};
