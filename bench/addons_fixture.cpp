/*
 * Generates repeatable add-on folders for benchmarks. writeAddonsFolder creates numbered folders
 * and fills each .toc file with the text that tocText derives from the folder's number alone, so
 * the same arguments give the same bytes on each run.
 */
#include "addons_fixture.h"

#include <fmt/format.h>

#include <fstream>

namespace veltro::bench {

std::string tocText(int i) {
    // The unsigned product wraps, and its low 24 bits fill the six colour digits: index 1 gives
    // 3779b1, index 0 gives 000000.
    std::string s = fmt::format(
        "## Interface: 11302\n"
        "## Title: |cff{:06x}Addon {}|r - Classic Edition\n"
        "## Title-zhCN: |cff00ff00插件{}|r 经典版\n"
        "## Notes: Does things number {}\n"
        "## Notes-zhCN: 第{}个插件的说明\n"
        "## Author: Someone\n"
        "## Version: 1.{}.0\n"
        "## SavedVariables: Addon{}DB, Addon{}Settings\n"
        "## OptionalDeps: Ace3, LibStub\n"
        "## X-Website: https://example.org/{}\n"
        "# a comment line\n\n",
        (static_cast<unsigned>(i) * 2654435761u) & 0xFFFFFFu, i, i, i, i, i % 50, i, i, i);
    for (int f = 0; f < 20; ++f) s += fmt::format("Modules\\Module{}.lua\n", f);
    return s;
}

void writeAddonsFolder(const std::filesystem::path& dir, int addons, int tocsPerAddon) {
    for (int a = 0; a < addons; ++a) {
        const auto folder = dir / fmt::format("Addon{:04d}", a);
        std::filesystem::create_directories(folder);
        for (int t = 0; t < tocsPerAddon; ++t) {
            // The first file has no suffix: Addon0003.toc, then Addon0003_1.toc.
            const std::string suffix = t == 0 ? "" : fmt::format("_{}", t);
            std::ofstream(folder / fmt::format("Addon{:04d}{}.toc", a, suffix)) << tocText(a);
        }
    }
}

}  // namespace veltro::bench
