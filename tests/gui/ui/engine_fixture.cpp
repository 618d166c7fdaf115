/*
 * Gives each test a window of its own on the single engine that the whole run shares. setEngine()
 * must come before the first test, since engine() dereferences the pointer unchecked. load() and
 * call() turn page errors into test failures.
 */
#include "engine_fixture.h"

namespace veltro::test {
namespace {
// Not owned: main keeps the engine alive until the test thread has joined.
ui::Engine* gEngine = nullptr;
}

ui::Engine& engine() { return *gEngine; }
void setEngine(ui::Engine* e) { gEngine = e; }

void EngineTest::SetUp() {
    auto w = engine().createWindow({.dispatch = uiThread.dispatcher(), .styleSheets = {}});
    ASSERT_TRUE(w.has_value()) << w.error().text();
    window = *w;
    // The map is fixed before the first request; the engine's thread only reads it.
    window->serve([this](std::string_view name) -> std::optional<std::string> {
        const auto found = files.find(std::string(name));
        if (found == files.end()) return std::nullopt;
        return found->second;
    });
}

void EngineTest::TearDown() { window.reset(); }

ui::Element EngineTest::load(const std::string& html) {
    auto loaded = window->loadHtml(html);
    EXPECT_TRUE(loaded.has_value()) << loaded.error().text();
    auto root = window->root();
    // A handle cannot be made up, so without a root the run ends here.
    if (!root) {
        ADD_FAILURE() << root.error().text();
        std::abort();
    }
    return *root;
}

ui::Value EngineTest::call(std::string_view function, std::vector<ui::Value> args) {
    auto r = window->call(function, std::move(args));
    EXPECT_TRUE(r.has_value()) << function << ": " << r.error().text();
    return r ? *r : ui::Value();
}

}  // namespace veltro::test
