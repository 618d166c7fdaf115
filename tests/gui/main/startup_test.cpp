/*
 * Breaks the main view's markup in one place per case, by renaming an id or adding a second
 * element with it, and runs startUp on the result. Each case expects status 1, a window that was
 * created but not shown, and a single error line that names the id.
 */
#include "main/startup.h"

#include <gtest/gtest.h>

#include <future>

#include "engine_fixture.h"
#include "log_capture.h"
#include "templates/layout_main.h"

namespace veltro {
namespace {

// Replaces the first match only. A missing match fails the test, since the view would otherwise go
// in undamaged and the case would prove nothing.
std::string replaced(std::string html, const std::string& from, const std::string& to) {
    const std::size_t at = html.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) html.replace(at, from.size(), to);
    return html;
}

TEST(StartUp, AViewWithoutAUniqueFixedIdStopsBeforeTheWindowShows) {
    const std::string view = templates::MainUI("Veltro");
    struct Case {
        const char* name;
        std::string html;
        const char* line;  // the one log line, up to the error text
    };
    const Case cases[] = {
        {"missing crtCat", replaced(view, "id=\"crtCat\"", "id=\"elsewhere\""), "error #crtCat "},
        {"missing keywordSearch", replaced(view, "id=\"keywordSearch\"", "id=\"elsewhere\""),
         "error #keywordSearch "},
        {"two addonsSize",
         replaced(view, "<ul id=\"addon_list\"", "<i id=\"addonsSize\"></i><ul id=\"addon_list\""),
         "error #addonsSize "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        App app;
        std::promise<std::optional<int>> status;
        // The task uses locals by reference; waiting on the future keeps them alive until startUp
        // has returned on the UI thread.
        app.uiThread.post([&] { status.set_value(startUp(app, test::engine(), c.html)); });
        EXPECT_EQ(status.get_future().get(), std::optional<int>(1));
        // Asserted, not expected, because the next line dereferences the window.
        ASSERT_TRUE(app.w);
        EXPECT_FALSE(app.w->visible());
        const auto lines = log.lines();
        const auto errors = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("error");
        });
        EXPECT_EQ(errors, 1);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.starts_with(c.line); }));
        // The loading sequence never started.
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("加载") != std::string::npos || l.find("检查更新") != std::string::npos;
        }));
    }
}

}  // namespace
}  // namespace veltro
