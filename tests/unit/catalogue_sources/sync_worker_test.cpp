// The sync's worker thread: a sync at once, one at a time, and a stop that reaches a running
// sync and waits for it.
#include "catalogue/sync/sync_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace veltro::catalogue {
namespace {

using namespace std::chrono_literals;

// What the worker's syncs did, and a way to wait for them.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int running = 0;
    int mostAtOnce = 0;
    bool sawStop = false;

    void waitForStart() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return started > 0; });
    }
};

TEST(SyncWorker, SyncsAtOnceAndAStopReachesTheRunningSync) {
    Recorder r;
    SyncWorker worker(
        [&r](const std::function<bool()>& stopRequested) {
            {
                std::lock_guard lock(r.mutex);
                ++r.started;
                ++r.running;
                r.mostAtOnce = std::max(r.mostAtOnce, r.running);
            }
            r.changed.notify_all();
            // A sync asks between its sources; this one goes on until it is told to stop.
            while (!stopRequested()) std::this_thread::yield();
            std::lock_guard lock(r.mutex);
            r.sawStop = true;
            --r.running;
        },
        std::chrono::minutes(360));
    r.waitForStart();
    worker.stop();
    std::lock_guard lock(r.mutex);
    EXPECT_EQ(r.started, 1);
    EXPECT_EQ(r.mostAtOnce, 1);
    EXPECT_TRUE(r.sawStop);
    EXPECT_EQ(r.running, 0);
}

TEST(SyncWorker, AStopBetweenSyncsEndsTheWaitForTheNext) {
    Recorder r;
    {
        SyncWorker worker(
            [&r](const std::function<bool()>&) {
                {
                    std::lock_guard lock(r.mutex);
                    ++r.started;
                }
                r.changed.notify_all();
            },
            std::chrono::minutes(360));
        r.waitForStart();
        // The destructor stops it: the six hours' wait ends at once.
    }
    std::lock_guard lock(r.mutex);
    EXPECT_EQ(r.started, 1);
}

}  // namespace
}  // namespace veltro::catalogue
