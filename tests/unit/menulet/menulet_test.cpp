/*
 * Drives the portable half of the tray menu from both sides: the tests call Initialize, Notify and
 * Exit as a program does, and the exported callbacks as a toolkit does. A recording native half
 * notes what it is asked to do, and the tests take that record and compare it. Menu, left click
 * handler and record are shared by the whole process, so the fixture resets them before each test.
 * Without a dispatcher, a handler has run by the time its callback returns.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "menulet/menulet.h"
#include "menulet/menulet_exports.h"
#include "recording_native.h"
#include "util/logger.h"

namespace veltro::test {
namespace {

using menulet::MenuItem;

// Each test starts from a fresh menu; the host's state is process-wide.
class MenuletTest : public ::testing::Test {
  protected:
    void SetUp() override {
        menulet::Initialize("reset", {}, {});
        // An empty handler replaces one left by an earlier test, which may refer to locals that
        // are gone.
        menulet::TrayLeftClick({});
        // Comes last because Initialize itself makes native calls. A test's first take then holds
        // only what the test caused.
        RecordingNative::instance().take();
    }

    std::vector<std::string> chosen;
    MenuItem entry(std::string title) {
        // The title is captured by copy because the parameter ends with this call. The choice is
        // noted through this, so the handler may run only while the fixture lives.
        return {title, {}, [this, title] { chosen.push_back(title); }};
    }
};

// Reduces calls to text for comparison. Only items keep number, title and disabled mark; for other
// calls a test has to look at the fields itself.
std::vector<std::string> describe(const std::vector<NativeCall>& calls) {
    std::vector<std::string> out;
    for (const NativeCall& c : calls) {
        if (c.what == "item")
            out.push_back("item " + std::to_string(c.number) + " " + c.title +
                          (c.disabled ? " disabled" : ""));
        else
            out.push_back(c.what);
    }
    return out;
}

TEST_F(MenuletTest, SeparatorsKeepTheNumbersOfTheEntriesAfterThem) {
    const std::vector<std::uint8_t> icon = {1, 2, 3, 4};
    // A separator uses up a number although it is recorded without one: a and b are 0 and 1, the
    // separator takes 2, and c is 3.
    menulet::Initialize(
        "Veltro", icon,
        {entry("a"), entry("b"), MenuItem{}, entry("c"), entry("d"), MenuItem{}, entry("e")});
    const auto calls = RecordingNative::instance().take();
    EXPECT_EQ(describe(calls),
              (std::vector<std::string>{"init", "item 0 a", "item 1 b", "separator", "item 3 c",
                                        "item 4 d", "separator", "item 6 e"}));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].title, "Veltro");
    EXPECT_EQ(calls[0].kind, "png");
    EXPECT_EQ(calls[0].length, 4u);

    // Called out of menu order, so an entry must be found by its number and not by its turn.
    for (int number : {3, 4, 6, 0}) menulet::tray_callback(number);
    EXPECT_EQ(chosen, (std::vector<std::string>{"c", "d", "e", "a"}));
}

TEST_F(MenuletTest, AnEmptyPictureReachesTheNativeHalfAsNoPicture) {
    menulet::Initialize("Veltro", {}, {entry("a")});
    const auto calls = RecordingNative::instance().take();
    ASSERT_FALSE(calls.empty());
    // The kind must be absent, which the record keeps apart from a kind that is present but empty.
    EXPECT_FALSE(calls[0].hasKind);
    EXPECT_EQ(calls[0].length, 0u);
}

TEST_F(MenuletTest, EnabledIsAskedAtEveryOpening) {
    int asked = 0;
    bool answer = false;
    // The menu gets a copy of this item, but the references reach the same two locals, so the test
    // can change the answer later and read the count.
    MenuItem gated{"gated",
                   [&] {
                       ++asked;
                       return answer;
                   },
                   {}};
    menulet::Initialize("Veltro", {}, {entry("always"), gated});
    EXPECT_EQ(describe(RecordingNative::instance().take()),
              (std::vector<std::string>{"init", "item 0 always", "item 1 gated disabled"}));
    // Asked once while the menu is built, to give the native half the disabled mark.
    EXPECT_EQ(asked, 1);

    struct Opening {
        const char* name;
        bool answer;
        int enabled;
    };
    const Opening openings[] = {
        {"still off", false, 0}, {"turned on", true, 1}, {"off again", false, 0}};
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.name);
        answer = o.answer;
        EXPECT_EQ(menulet::tray_enabled(0), 1);
        EXPECT_EQ(menulet::tray_enabled(1), o.enabled);
    }
    // One question from Initialize and one for each of the three openings, so the answer isn't
    // cached.
    EXPECT_EQ(asked, 4);
}

TEST_F(MenuletTest, AnEntryWithoutHandlerCanBeChosenAndDoesNothing) {
    int dispatched = 0;
    // A missing condition counts as enabled. A missing handler must not reach the dispatcher,
    // because calling an empty std::function throws.
    menulet::Initialize("Veltro", {}, {MenuItem{"bare", {}, {}}},
                        [&](std::function<void()> handler) {
                            ++dispatched;
                            handler();
                        });
    EXPECT_EQ(menulet::tray_enabled(0), 1);
    menulet::tray_callback(0);
    EXPECT_EQ(dispatched, 0);
}

TEST_F(MenuletTest, NumbersOutsideTheMenu) {
    menulet::Initialize("Veltro", {}, {entry("a"), MenuItem{}});
    struct Case {
        const char* name;
        int number;
        int enabled;
    };
    // The menu has only the numbers 0 and 1. A separator counts as enabled although choosing it
    // does nothing, and -1 counts as disabled while no left click handler is set.
    const Case cases[] = {{"left click without handler", -1, 0},
                          {"separator", 1, 1},
                          {"past the end", 2, 0},
                          {"far past the end", 1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menulet::tray_callback(c.number);
        EXPECT_EQ(menulet::tray_enabled(c.number), c.enabled);
    }
    EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuletTest, ANegativeNumberIsTheLeftClick) {
    menulet::Initialize("Veltro", {}, {entry("a")});
    int clicks = 0;
    menulet::TrayLeftClick([&] { ++clicks; });
    for (int number : {-1, -7}) menulet::tray_callback(number);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuletTest, ExitStopsTheNativeLoop) {
    menulet::Exit();
    EXPECT_EQ(describe(RecordingNative::instance().take()), (std::vector<std::string>{"exit"}));
}

TEST_F(MenuletTest, NotificationsAreNumberedAndActivatedByNumber) {
    std::vector<std::string> activated;
    LogCapture quiet;  // keeps the notifications' lines off standard error
    const int first =
        menulet::Notify({"one", "body", {"png", {9, 9}}, std::chrono::seconds(5), [&] {
                             activated.push_back("one");
                         }});
    const int second = menulet::Notify(
        {"two", "body", {}, std::chrono::duration<double>(0), [&] { activated.push_back("two"); }});
    // The first number isn't assumed, only that the next notification gets the one after it.
    EXPECT_EQ(second, first + 1);
    const auto calls = RecordingNative::instance().take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].number, first);
    EXPECT_EQ(calls[0].kind, "png");
    EXPECT_EQ(calls[0].timeout, 5.0);
    EXPECT_EQ(calls[1].number, second);
    EXPECT_FALSE(calls[1].hasKind);
    EXPECT_EQ(calls[1].timeout, 0.0);

    // Activated in reverse order, so each number must lead to its own handler and not to the
    // latest.
    menulet::notification_callback(second);
    menulet::notification_callback(first);
    EXPECT_EQ(activated, (std::vector<std::string>{"two", "one"}));
}

TEST_F(MenuletTest, ANegativeNotificationNumberIsOnlyLogged) {
    LogCapture log;
    menulet::notification_callback(-2);
    const std::vector<std::string> lines = log.messages();
    EXPECT_EQ(lines, (std::vector<std::string>{"notificationId < 0: -2"}));
}

// The toolkit's thread reports the click; the handler runs on the program's thread and the
// report does not wait for it.
TEST_F(MenuletTest, HandlersRunWhereTheDispatcherSendsThem) {
    // Two promises split the path: handed carries the handler out of the dispatcher, and ran
    // reports the thread that executed it.
    std::promise<std::function<void()>> handed;
    auto handedOver = handed.get_future();
    std::promise<std::thread::id> ran;
    auto ranOn = ran.get_future();
    MenuItem item{"x", {}, [&] { ran.set_value(std::this_thread::get_id()); }};
    menulet::Initialize("Veltro", {}, {item}, [&](std::function<void()> handler) {
        handed.set_value(std::move(handler));
    });

    std::thread toolkit([] { menulet::tray_callback(0); });
    toolkit.join();
    // The toolkit thread has ended, so a handler run on it would already show here. Waiting zero
    // seconds only asks for the state.
    EXPECT_EQ(ranOn.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    std::thread program([&] { handedOver.get()(); });
    // Read before join, because a joined thread object no longer has the thread's id.
    const std::thread::id programId = program.get_id();
    program.join();
    EXPECT_EQ(ranOn.get(), programId);
}

}  // namespace
}  // namespace veltro::test
