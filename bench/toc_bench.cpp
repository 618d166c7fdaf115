// Reading .toc files, converting titles and scanning a large AddOns folder.
#include <benchmark/benchmark.h>

#include <string>

#include "addons_fixture.h"
#include "temp_dir.h"
#include "util/addon_scan.h"
#include "util/color_title.h"
#include "util/toc_reader.h"

namespace {

// Holds 1500 .toc files for the scan (500 folders of 3) and a single one for the reader.
struct Fixture {
    Fixture() {
        veltro::bench::writeAddonsFolder(dir / "AddOns", 500, 3);
        veltro::test::writeFile(dir / "One/One.toc", veltro::bench::tocText(7));
    }
    // Initialised before the constructor's body runs, though declared below it, so the body can
    // already write into it.
    veltro::test::TempDir dir;
};

Fixture& fixture() {
    // Built on the first call and shared by later ones. Callers take their path before their loop,
    // which keeps this work out of the timing.
    static Fixture f;
    return f;
}

void BM_GetTocInfo(benchmark::State& state) {
    const std::string path = (fixture().dir / "One/One.toc").string();
    for (auto _ : state) benchmark::DoNotOptimize(veltro::GetTocInfo(path, veltro::Stamp::No, 0));
}
BENCHMARK(BM_GetTocInfo);

void BM_ColorTitle(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(veltro::colorTitle("|cff00ff00Quest|r Log |cffFF8800(Classic)|r"));
}
BENCHMARK(BM_ColorTitle);

void BM_ListAddons500(benchmark::State& state) {
    const std::string pattern = veltro::addonsPattern((fixture().dir / "AddOns").string());
    for (auto _ : state) {
        auto list = veltro::ListAddons(pattern);
        benchmark::DoNotOptimize(list);
        // The list has an entry per .toc file, not per folder: 500 x 3.
        if (!list || list->size() != 1500) state.SkipWithError("unexpected scan result");
    }
}
BENCHMARK(BM_ListAddons500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
