/*
 * Checks a thread that runs posted tasks one at a time in order of arrival, whether they come from
 * one thread, several threads, a running task or a dispatcher. The tests learn that the work is
 * done from a promise set inside a task, or by ending the scope of the UiThread.
 */
#include "ui/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace veltro::ui {
namespace {

TEST(UiThread, RunsTasksOneAtATimeInArrivalOrder) {
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::promise<void> done;
    {
        UiThread thread;
        for (int i = 0; i < 200; ++i) {
            thread.post([&, i] {
                // fetch_add returns the count before the addition, so anything but 0 means that
                // another task was still inside its body.
                if (running.fetch_add(1) != 0) overlaps.fetch_add(1);
                order.push_back(i);  // only the UI thread touches it
                running.fetch_sub(1);
            });
        }
        // Being posted last, this task runs last, so its signal means that the 200 before it have
        // finished.
        thread.post([&] { done.set_value(); });
        done.get_future().wait();
    }
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(UiThread, KeepsEachPostersOrderAcrossThreads) {
    constexpr int kPerPoster = 100;
    std::mutex mutex;
    std::vector<std::pair<int, int>> seen;
    {
        UiThread thread;
        std::vector<std::thread> posters;
        for (int p = 0; p < 4; ++p) {
            posters.emplace_back([&, p] {
                for (int i = 0; i < kPerPoster; ++i) {
                    thread.post([&, p, i] {
                        std::lock_guard lock(mutex);
                        seen.emplace_back(p, i);
                    });
                }
            });
        }
        // The posters must end while the UiThread still exists, since they post to it by
        // reference.
        for (auto& t : posters) t.join();
    }  // the destructor runs what was posted before it stops
    ASSERT_EQ(seen.size(), 4u * kPerPoster);
    // Posters may interleave, but the numbers of each one must rise without gaps. next[p] is the
    // number expected from poster p, so (0,0), (2,0), (0,1) is a valid start.
    int next[4] = {0, 0, 0, 0};
    for (const auto& [p, i] : seen) {
        EXPECT_EQ(i, next[p]);
        next[p] = i + 1;
    }
}

TEST(UiThread, TaskPostedFromTheUiThreadRunsAfterTheCurrentOne) {
    std::vector<std::string> steps;
    std::promise<void> done;
    UiThread thread;
    thread.post([&] {
        EXPECT_TRUE(thread.isCurrent());
        // The inner post must only queue its task; run on the spot, it would record "inner" before
        // "outer".
        thread.post([&] {
            steps.push_back("inner");
            done.set_value();
        });
        steps.push_back("outer");
    });
    done.get_future().wait();
    EXPECT_EQ(steps, (std::vector<std::string>{"outer", "inner"}));
    EXPECT_FALSE(thread.isCurrent());
}

TEST(UiThread, DispatcherPostsToTheThread) {
    UiThread thread;
    std::promise<bool> onThread;
    Dispatcher dispatch = thread.dispatcher();
    dispatch([&] { onThread.set_value(thread.isCurrent()); });
    EXPECT_TRUE(onThread.get_future().get());
}

}  // namespace
}  // namespace veltro::ui
