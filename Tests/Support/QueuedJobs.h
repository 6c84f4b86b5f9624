#pragma once

#include "EngineTestSupport.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"

#include <vector>

// Takes every job that would be queued while it exists, in place of the worker: the jobs are recorded and never
// run, so a test of what a call queues reaches no server and looks up no host. On the way out it lets the worker
// finish anything queued before, so that no job is still running when the test process ends.
struct FQueuedJobs
{
    std::vector<FFTPJobDataStruct> Jobs;

    FQueuedJobs()
    {
        FTarnwickThread::jobInterceptorForTests = [this](const FFTPJobDataStruct& Job) { Jobs.push_back(Job); };
    }
    ~FQueuedJobs()
    {
        FTarnwickThread::jobInterceptorForTests = nullptr;
        waitForIdleWorker();
    }

    static void waitForIdleWorker()
    {
        FTarnwickThread* Worker = UTarnwickBPLibrary::clientTarget ? UTarnwickBPLibrary::clientTarget->ftpThread : nullptr;
        if (Worker)
            pumpUntil([Worker] { return Worker->isSuspended(); }, 10.0);
    }
};
