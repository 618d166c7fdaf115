#include "engine_fixture.h"

#include <mutex>
#include <thread>

namespace veltro::test {
namespace {

using ui::Value;

// A background task and an operation the page calls both rewrite the same list, each as a
// run of engine calls under one program lock. The lock may be held across engine calls
// because the engine's thread never waits on it; so nothing deadlocks, and no run of one
// writer is interleaved with the other's.
TEST_F(EngineTest, ListChangesFromTwoThreadsNeverInterleave) {
    constexpr int kChanges = 20;
    constexpr int kItemsPerChange = 4;
    ui::Element root = load(R"(<html><head><script>
function clickMany(n) {
  const calls = [];
  for (let i = 0; i < n; ++i) calls.push(view.addRun('ui' + i));
  return Promise.all(calls).then((r) => r.length);
}
function listText() {
  return Array.from(document.querySelectorAll('#list li'), (li) => li.textContent).join(' ');
}
</script></head><body><ul id="list"></ul></body></html>)");
    auto list = root.select("#list");
    ASSERT_TRUE(list.has_value());
    std::mutex listLock;  // the program lock for the list's view

    auto change = [&](const std::string& writer) {
        std::lock_guard lock(listLock);
        for (int i = 0; i < kItemsPerChange; ++i) {
            auto r = list->setHtml("<li>" + writer + "." + std::to_string(i) + "</li>",
                                   ui::HtmlMode::Append);
            EXPECT_TRUE(r.has_value()) << r.error().text();
        }
        // A read in the middle of the change sees only this writer's items at the end.
        auto last = list->select("li:last-child");
        EXPECT_EQ(last->value().value_or(Value()),
                  Value(writer + "." + std::to_string(kItemsPerChange - 1)));
    };
    window->define("addRun", [&](const std::vector<Value>& args) {
        change(args.at(0).asString());
        return Value();
    });

    std::thread background([&] {
        for (int i = 0; i < kChanges; ++i) change("bg" + std::to_string(i));
    });
    EXPECT_EQ(call("clickMany", {kChanges}), Value(kChanges));
    background.join();

    const std::string text = call("listText").text();
    std::vector<std::string> items;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        items.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(items.size(), 2u * kChanges * kItemsPerChange);
    for (std::size_t run = 0; run < items.size(); run += kItemsPerChange) {
        const std::string writer = items[run].substr(0, items[run].find('.'));
        for (int i = 0; i < kItemsPerChange; ++i) {
            EXPECT_EQ(items[run + static_cast<std::size_t>(i)], writer + "." + std::to_string(i))
                << "run at " << run;
        }
    }
}

}  // namespace
}  // namespace veltro::test
