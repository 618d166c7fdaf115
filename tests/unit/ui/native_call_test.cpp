/*
 * Exercises the handover of one result between threads: make gives a completion to answer with and
 * a waiter that blocks for the answer. Copies of a completion share one state, so the tests
 * control which copies are alive when the wait begins.
 */
#include "ui/qt/native_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace veltro::ui::qt {
namespace {

TEST(Completion, AnswerReachesTheWaiter) {
    auto [completion, waiter] = Completion<int>::make();
    std::thread engine([c = completion] { c(7); });
    // Gives up this thread's copy, so the engine thread holds the only one and the wait depends on
    // that thread alone.
    completion = Completion<int>();
    auto r = waiter.wait(std::nullopt);
    engine.join();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 7);
}

TEST(Completion, FirstAnswerWins) {
    auto [completion, waiter] = Completion<int>::make();
    completion(1);
    completion(std::unexpected(Error("late")));
    auto r = waiter.wait(std::nullopt);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 1);
}

TEST(Completion, DroppedUnansweredReleasesTheWaiter) {
    auto [completion, waiter] = Completion<int>::make();
    std::thread engine([c = std::move(completion)] {});  // the engine side drops its copy
    engine.join();
    auto r = waiter.wait(std::nullopt);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "the engine dropped the call unanswered");
}

TEST(Completion, LateAnswerAfterTimeoutIsHarmless) {
    std::optional<Completion<int>> kept;
    {
        auto [completion, waiter] = Completion<int>::make();
        // A live copy must remain, or the wait would end with the dropped-call error before its 1
        // ms limit.
        kept = completion;
        completion = Completion<int>();
        auto r = waiter.wait(std::chrono::milliseconds(1));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text(), "the engine did not answer in time");
    }  // the waiter is gone; the shared state is not
    std::thread late([c = *kept] { c(5); });
    late.join();
    kept.reset();
}

}  // namespace
}  // namespace veltro::ui::qt
