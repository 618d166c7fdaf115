// Look-up and expansion of every item of the built-in resource archive, as the view's
// "this://app/" requests and the status-bar icon ask for them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "embedded_resources.h"

namespace {

using veltro::archive::ArchiveReader;

ArchiveReader builtIn() {
    const std::span<const std::uint8_t> bytes(veltro::embeddedResources().data(),
                                              veltro::embeddedResources().size());
    return *ArchiveReader::open(bytes);
}

std::vector<std::string> allNames(const ArchiveReader& reader) {
    std::vector<std::string> names;
    const auto items = reader.items();
    for (const auto& item : *items) names.push_back(item.name);
    return names;
}

// Finding all items by name, one iteration looking each up once.
void BM_FindEveryItem(benchmark::State& state) {
    const ArchiveReader reader = builtIn();
    const auto names = allNames(reader);
    for (auto _ : state) {
        for (const std::string& name : names) benchmark::DoNotOptimize(reader.find(name));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_FindEveryItem);

// Reading all items (look-up, copy, LZF expansion), one iteration reading each once.
void BM_ReadEveryItem(benchmark::State& state) {
    const ArchiveReader reader = builtIn();
    const auto names = allNames(reader);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            auto item = reader.read(name);
            bytes += static_cast<std::int64_t>(item->size());
            benchmark::DoNotOptimize(item);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadEveryItem);

// One item at a time, named by its index in the archive, to show each item's cost.
void BM_ReadItem(benchmark::State& state) {
    const ArchiveReader reader = builtIn();
    const auto names = allNames(reader);
    const std::string& name = names.at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(name);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto item = reader.read(name);
        bytes += static_cast<std::int64_t>(item->size());
        benchmark::DoNotOptimize(item);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadItem)->DenseRange(0, static_cast<int>(builtIn().itemCount()) - 1);

// Opening the archive (header and table checks) as start-up does.
void BM_Open(benchmark::State& state) {
    const std::span<const std::uint8_t> bytes(veltro::embeddedResources().data(),
                                              veltro::embeddedResources().size());
    for (auto _ : state) benchmark::DoNotOptimize(ArchiveReader::open(bytes));
}
BENCHMARK(BM_Open);

}  // namespace

BENCHMARK_MAIN();
