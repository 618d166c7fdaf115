// Start-up cost of the view: time from process start to the first frame of a page drawn
// in a shown 900x600 window, and the memory (PSS) of every engine process at that point.
// Run headless: QT_QPA_PLATFORM=offscreen (and QTWEBENGINE_DISABLE_SANDBOX=1 as root).
#include "ui/engine.h"
#include "ui/ui_thread.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>

namespace {

using veltro::ui::Value;

// Seconds since boot at which this process started, from /proc/self/stat.
double processStart() {
    // Read whole, because the second field, the command name in parentheses, may itself contain
    // spaces or a ")". Only the last ")" surely ends it, and skipping two characters from there
    // lands on field 3, the state.
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // Counting starts at 3 to match the numbering of proc(5). After the pass for 22, `field` holds
    // the start time in clock ticks since boot.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    // With 100 ticks a second, 12345 ticks become 123.45 seconds.
    return std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Seconds since boot, including time spent suspended. The start time in /proc counts from the same
// origin, so main can subtract one from the other; a wall clock would not fit.
double now() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Returns -1 if the process ended after its folder was listed and nothing could be read. No
// process has that number, so the caller's search of the tree simply misses.
long parentOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long parent = -1;
    fields >> state >> parent;
    return parent;
}

struct Memory {
    long pssKb = 0;
    long privateKb = 0;  // not shared with any other process, so steady when others run
};

// Figures are in kB. A process that has gone, or whose file cannot be read, yields zeros rather
// than an error.
Memory memoryOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/smaps_rollup");
    Memory m;
    std::string key;
    long value = 0;
    while (in >> key) {
        // Whole-word comparison keeps out longer keys such as "Pss_Anon:". Units and the heading's
        // words match no key and are passed over.
        if (key == "Pss:" && in >> value) m.pssKb = value;
        if ((key == "Private_Clean:" || key == "Private_Dirty:") && in >> value)
            m.privateKb += value;
    }
    return m;
}

// The engine's name for a helper process (--type=renderer, zygote, ...), "browser" for us.
std::string role(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    const auto at = cmdline.find("--type=");
    if (at == std::string::npos) return "browser";
    // Arguments are separated by NUL characters, so the value ends at the next one; 7 is the
    // length of "--type=".
    return cmdline.substr(at + 7, cmdline.find('\0', at) - at - 7);
}

// Memory of this process and every process below it (the engine's helpers).
std::pair<Memory, int> treeMemory() {
    std::set<long> tree{static_cast<long>(getpid())};
    // The listing may show a child before its parent, so one pass can miss descendants. Passes
    // repeat until one adds nothing: if a grandchild is listed before the child, the first pass
    // finds the child and the second the grandchild.
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            // Entries not made of digits alone, such as "self" or "meminfo", are not processes,
            // and std::stol would throw on them.
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const long pid = std::stol(name);
            if (!tree.count(pid) && tree.count(parentOf(name)))
                grew = tree.insert(pid).second || grew;
        }
    }
    // PSS divides each shared page among the processes that map it, so adding it up over the tree
    // does not count shared memory several times.
    Memory total;
    for (long pid : tree) {
        const Memory m = memoryOf(std::to_string(pid));
        total.pssKb += m.pssKb;
        total.privateKb += m.privateKb;
        fmt::print("  {:<10} PSS {:6.1f} MiB, private {:6.1f} MiB\n", role(std::to_string(pid)),
                   static_cast<double>(m.pssKb) / 1024.0,
                   static_cast<double>(m.privateKb) / 1024.0);
    }
    return {total, static_cast<int>(tree.size())};
}

// firstFrame resolves in the second of two nested animation callbacks. The first runs before its
// frame is painted, so only the next one shows that a frame has passed.
const char* const kPage = R"(<!DOCTYPE html>
<html window-frame="transparent" window-resizeable="false"><head><meta charset="utf-8">
<style>body { margin: 0; font: 14px sans-serif; } .header { height: 60px; background: #234; color: #fff; }
li { padding: 6px; border-bottom: 1px solid #ddd; }</style></head>
<body><div class="header" role="window-caption">Veltro for 经典旧世</div><ul id="list"></ul>
<script>
const list = document.getElementById('list');
for (let i = 0; i < 40; ++i) list.insertAdjacentHTML('beforeend', '<li>插件 ' + i + ' 版本 1.0.' + i + '</li>');
function firstFrame() { return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))); }
</script></body></html>)";

}  // namespace

int main() {
    const double started = processStart();
    auto engine = veltro::ui::Engine::start({});
    if (!engine) {
        fmt::print(stderr, "{}\n", engine.error().text());
        return 1;
    }
    veltro::ui::UiThread ui;
    std::promise<std::string> report;
    // The job uses engine, ui and report by reference, so all three must outlive it. It is posted
    // before run() is entered on the main thread.
    ui.post([&] {
        auto window = (*engine)->createWindow({.dispatch = ui.dispatcher(), .styleSheets = {}});
        if (!window) {
            report.set_value(window.error().text());
            return;
        }
        auto loaded = (*window)->loadHtml(kPage);
        (*window)->show();
        auto drawn = (*window)->call("firstFrame", {});
        // Read before the checks and the walk through /proc, so neither adds to the reported time.
        const double rendered = now();
        if (!loaded || !drawn) {
            report.set_value("the page did not render");
        } else {
            // Measured before quit(), while the engine's helpers are still there to be counted.
            const auto [memory, processes] = treeMemory();
            report.set_value(fmt::format(
                "first frame {:.0f} ms after process start; {} processes: PSS {:.1f} MiB, private "
                "{:.1f} MiB",
                (rendered - started) * 1000, processes, static_cast<double>(memory.pssKb) / 1024.0,
                static_cast<double>(memory.privateKb) / 1024.0));
        }
        (*engine)->quit(0);
    });
    (*engine)->run();
    fmt::print("{}\n", report.get_future().get());
    return 0;
}
