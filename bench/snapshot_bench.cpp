// Taking and checking saved-settings snapshots: what a deletion waits for before it starts.
// Settings of 20 accounts x N add-ons, 20 KiB each (a typical SavedVariables file), on the
// temporary folder's file system.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "addons/snapshot_restore.h"
#include "addons/snapshot_store.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace veltro;

// Writes 20 files per add-on and keeps their paths for the snapshot request; 25 add-ons make 500
// files, a little under 10 MiB.
struct Game {
    test::TempDir dir;
    std::vector<std::string> paths;
    explicit Game(int addons) {
        const std::string content(20 * 1024, 'v');
        for (int account = 0; account < 20; ++account) {
            for (int addon = 0; addon < addons; ++addon) {
                const fs::path path = dir / "game/WTF/Account" / ("A" + std::to_string(account)) /
                                      "SavedVariables" / ("Addon" + std::to_string(addon) + ".lua");
                // The appended number makes the content differ between add-ons, while the 20
                // accounts' files for one add-on stay identical.
                test::writeFile(path, content + std::to_string(addon));
                paths.push_back(path.string());
            }
        }
    }
};

void BM_TakeSnapshot(benchmark::State& state) {
    Game game(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Removed with the clock stopped, so each round starts without earlier snapshots and the
        // removal is not measured.
        fs::remove_all(game.dir / "snapshots");
        state.ResumeTiming();
        // Built with the clock running, so opening the store counts as part of the cost.
        const SnapshotStore store((game.dir / "snapshots").string());
        auto taken = store.take(
            {(game.dir / "game").string(), SnapshotOperation::DeleteAllSettings, {}, game.paths});
        if (!taken || !*taken) state.SkipWithError("no snapshot");
        ++round;
    }
    state.counters["files"] = double(game.paths.size());
}
// Real time includes waiting for the file system, which CPU time would leave out.
BENCHMARK(BM_TakeSnapshot)->Arg(1)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanRestore(benchmark::State& state) {
    Game game(static_cast<int>(state.range(0)));
    const SnapshotStore store((game.dir / "snapshots").string());
    // Taken once, before the loop. Nothing changes the settings afterwards, so each plan compares
    // the snapshot with the very files it was taken from.
    auto taken = store.take(
        {(game.dir / "game").string(), SnapshotOperation::DeleteAllSettings, {}, game.paths});
    // Both levels are tested because the loop dereferences them to reach the snapshot's id.
    if (!taken || !*taken) {
        state.SkipWithError("no snapshot");
        return;
    }
    for (auto _ : state) {
        auto plan = planRestore(store, (*taken)->id, (game.dir / "game").string());
        if (!plan) state.SkipWithError("no plan");
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_PlanRestore)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
