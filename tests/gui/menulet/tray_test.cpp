/*
 * Drives the status-bar host through its own calls and through signals emitted on its Qt objects,
 * then checks what the menu shows and which handlers ran. The Qt objects are touched inside
 * onQtThread, which blocks until Qt's thread has answered, while handlers arrive on the fixture's
 * UI thread. A menu test therefore initializes the host, emits a signal, calls drain() and only
 * then reads `ran`. The last two tests use no menu and check the icon and the clipboard directly.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSystemTrayIcon>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "menulet/menulet.h"
#include "menulet/platform/native.h"
#include "menulet/platform/qt/tray.h"
#include "qt_thread.h"
#include "ui/ui_thread.h"

namespace veltro::test {
namespace {

using menulet::MenuItem;

// The host's status item; the host keeps it to itself, so the test finds it as a child of
// the application.
QSystemTrayIcon* trayIcon() {
    // Must run on Qt's thread. The helpers below dereference the result without a check, so tests
    // use them after Initialize.
    const auto icons = qApp->findChildren<QSystemTrayIcon*>();
    return icons.isEmpty() ? nullptr : icons.front();
}

struct Shown {
    std::string text;  // "-" for a separator
    bool enabled = true;
};

// Copies texts and flags into plain values on Qt's thread, so the test thread can compare them
// without touching the actions.
std::vector<Shown> shownMenu() {
    return onQtThread([] {
        std::vector<Shown> out;
        for (QAction* a : trayIcon()->contextMenu()->actions())
            out.push_back({a->isSeparator() ? "-" : a->text().toStdString(), a->isEnabled()});
        return out;
    });
}

// Opens the menu as the desktop does before drawing it.
void openMenu() {
    onQtThread([] { emit trayIcon()->contextMenu()->aboutToShow(); });
}

// The position indexes the menu's whole action list, so separators count: in a, b, -, c the entry
// c is at 3.
void choose(std::size_t position) {
    onQtThread([position] {
        trayIcon()->contextMenu()->actions()[static_cast<qsizetype>(position)]->trigger();
    });
}

class TrayTest : public ::testing::Test {
  protected:
    // Handlers made by entry() capture the fixture, so entries left by an earlier test, whose
    // fixture is gone, are removed before each test.
    void SetUp() override { menulet::native::clear_menu_items(); }

    // Handlers run on this UI thread; `ran` gets their names in order.
    ui::UiThread uiThread;
    // Guards `ran` while handlers append to it. Tests read it without the lock, but only after
    // drain(), whose future orders the read after those writes.
    std::mutex mutex;
    std::vector<std::string> ran;
    std::promise<void> done;

    MenuItem entry(std::string title) {
        // The title is captured by value because the handler runs long after this function has
        // returned.
        return {title, {}, [this, title] {
                    const std::lock_guard lock(mutex);
                    ran.push_back(title);
                }};
    }
    // Waits until everything posted to the UI thread so far has run.
    void drain() {
        // Relies on the UI thread running its posts in order: once this last one has set the
        // promise, the earlier ones are finished. Calling it on the UI thread itself would wait
        // forever, since that thread could not reach the post.
        std::promise<void> p;
        auto f = p.get_future();
        uiThread.post([&p] { p.set_value(); });
        f.wait();
    }
};

TEST_F(TrayTest, TheMenuHoldsTheEntriesAndReportsThemByNumberOnTheUiThread) {
    // An empty MenuItem stands for a separator, so the seven items put separators at positions 2
    // and 5.
    std::vector<MenuItem> items = {entry("a"), entry("b"), MenuItem{}, entry("c"),
                                   entry("d"), MenuItem{}, entry("e")};
    std::atomic<bool> onUiThread{false};
    // Replaces the handler of "c" with one that also records which thread it runs on. It refers to
    // locals of this test, which is why drain() must come before the test ends.
    items[3].Handler = [&] {
        onUiThread = uiThread.isCurrent();
        const std::lock_guard lock(mutex);
        ran.push_back("c");
    };
    menulet::Initialize("Veltro for 经典旧世", {}, std::move(items), uiThread.dispatcher());

    const auto shown = shownMenu();
    std::vector<std::string> texts;
    for (const Shown& s : shown) texts.push_back(s.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "-", "c", "d", "-", "e"}));
    EXPECT_EQ(onQtThread([] { return trayIcon()->toolTip().toStdString(); }),
              "Veltro for 经典旧世");

    // These positions are c, e and a. They lie on both sides of the separators and out of menu
    // order, so numbering that skipped separators would run the wrong handlers.
    for (std::size_t position : {3u, 6u, 0u}) choose(position);
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"c", "e", "a"}));
    EXPECT_TRUE(onUiThread);
}

TEST_F(TrayTest, ALeftClickRunsTheLeftClickHandler) {
    menulet::Initialize("Veltro", {}, {entry("a")}, uiThread.dispatcher());
    menulet::TrayLeftClick([this] {
        const std::lock_guard lock(mutex);
        ran.push_back("left");
    });
    // Context is the request for the menu and must not count as a left click; Trigger is the click
    // itself, so exactly one "left" is expected.
    onQtThread([] { emit trayIcon()->activated(QSystemTrayIcon::Context); });
    onQtThread([] { emit trayIcon()->activated(QSystemTrayIcon::Trigger); });
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"left"}));
}

TEST_F(TrayTest, TheEnabledStateIsAskedEachTimeTheMenuOpens) {
    std::atomic<bool> answer{false};
    std::atomic<int> asked{0};
    MenuItem gated = entry("gated");
    // Counts the questions and answers with the current flag. Both are atomic, so it does not
    // matter which thread asks.
    gated.Enabled = [&] {
        ++asked;
        return answer.load();
    };
    menulet::Initialize("Veltro", {}, {entry("always"), gated}, uiThread.dispatcher());
    // The menu has not been opened yet, so this state comes from the question asked while it was
    // set up, when the answer was still false.
    EXPECT_FALSE(shownMenu()[1].enabled);

    for (bool next : {true, false, true}) {
        answer = next;
        openMenu();
        const auto shown = shownMenu();
        EXPECT_TRUE(shown[0].enabled);
        EXPECT_EQ(shown[1].enabled, next);
    }
    // One question before the first opening plus one for each of the three openings gives 4;
    // shownMenu() only reads the actions and asks nothing.
    EXPECT_EQ(asked, 4);

    // A disabled entry reports nothing when triggered.
    answer = false;
    // The last round of the loop left the entry enabled, so the menu has to open once more for the
    // host to pick up the false answer.
    openMenu();
    choose(1);
    drain();
    EXPECT_TRUE(ran.empty());
}

TEST_F(TrayTest, AnActivatedNotificationRunsItsHandler) {
    // A menu without entries is enough here: the notification's handler goes through the
    // dispatcher passed in this call, so drain() covers it too.
    menulet::Initialize("Veltro", {}, {}, uiThread.dispatcher());
    const int number = menulet::Notify({"title", "body", {}, std::chrono::seconds(0), [this] {
                                            const std::lock_guard lock(mutex);
                                            ran.push_back("activated");
                                        }});
    EXPECT_GE(number, 0);
    onQtThread([] { emit trayIcon()->messageClicked(); });
    // Only the notification on screen counts, and only once.
    onQtThread([] { emit trayIcon()->messageClicked(); });
    drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"activated"}));
}

TEST(TrayPicture, TheIconIsASixteenPointTemplate) {
    std::ifstream in(VELTRO_LOGO_ICO, std::ios::binary);
    const std::vector<std::uint8_t> ico{std::istreambuf_iterator<char>(in), {}};
    // A file that cannot be opened also reads as empty, which would silently turn the first case
    // into a copy of the second.
    ASSERT_FALSE(ico.empty());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Missing or unreadable bytes must still give a mask icon with a 16 by 16 picture, the same
    // result as the real logo.
    const Case cases[] = {{"the logo", ico}, {"no bytes", {}}, {"unreadable bytes", {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The icon and its pixmap are made and examined on Qt's thread; only two booleans leave
        // it.
        const auto [isMask, has16] = onQtThread([&c] {
            menulet::native::image picture;
            picture.kind = "png";
            picture.bytes = c.bytes;
            const QIcon icon = menulet::native::templateIcon(picture);
            return std::pair{icon.isMask(), icon.availableSizes().contains(QSize(16, 16)) &&
                                                !icon.pixmap(16, 16).isNull()};
        });
        EXPECT_TRUE(isMask);
        EXPECT_TRUE(has16);
    }
}

TEST(TrayClipboard, ContentIsReadInItsOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> urls;
        bool png;
        bool tiff;
        const char* text;
        std::vector<std::string> files;
        const char* kind;
        const char* wantText;
    };
    // Going down the first four rows, each drops the content that won in the row above, which pins
    // the order files, PNG, TIFF, text. The first row offers everything and expects the files
    // alone, with kind and text left empty.
    const Case cases[] = {
        {"files first",
         {"file:///tmp/a b", "file:///tmp/c"},
         true,
         true,
         "t",
         {"/tmp/a b", "/tmp/c"},
         "",
         ""},
        {"then PNG", {}, true, true, "t", {}, "png", ""},
        {"then TIFF", {}, false, true, "t", {}, "tiff", ""},
        {"then text", {}, false, false, "t", {}, "", "t"},
        {"web addresses are no files", {"https://example.org/"}, false, false, "t", {}, "", "t"},
        {"nothing", {}, false, false, nullptr, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onQtThread([&c] {
            // The clipboard takes ownership of this object in setMimeData. A format the case does
            // not ask for is not set at all, rather than set to something empty.
            auto* data = new QMimeData();
            QList<QUrl> urls;
            for (const std::string& u : c.urls) urls << QUrl(QString::fromStdString(u));
            if (!urls.isEmpty()) data->setUrls(urls);
            if (c.png) data->setData(QStringLiteral("image/png"), "PNGBYTES");
            if (c.tiff) data->setData(QStringLiteral("image/tiff"), "TIFFBYTES");
            if (c.text) data->setText(QString::fromUtf8(c.text));
            QGuiApplication::clipboard()->setMimeData(data);
        });
        const auto got = menulet::native::get_clipboard_content();
        EXPECT_EQ(got.files, c.files);
        EXPECT_EQ(got.picture.kind.value_or(""), c.kind);
        EXPECT_EQ(got.text, c.wantText);
        // "PNGBYTES" is eight bytes long, so a length of 8 shows that the picture data came
        // through at its full size.
        if (std::string(c.kind) == "png") {
            EXPECT_EQ(got.picture.length(), 8);
        }
    }

    menulet::native::set_clipboard_string("剪贴板");
    EXPECT_EQ(menulet::native::get_clipboard_content().text, "剪贴板");
}

}  // namespace
}  // namespace veltro::test
