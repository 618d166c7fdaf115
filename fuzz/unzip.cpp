// Unzip on any archive, into a fresh destination inside a sandbox folder that also holds
// the destination's parent and things beside it. The first byte picks what the
// destination holds beforehand (nothing, an empty folder, or links that lead out of
// it); the rest is the archive. Checks, by listing the sandbox before and after, that
// nothing outside the destination is created, changed, renamed or removed, and that
// the extraction makes only plain files and folders. Each file written is capped.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "fuzz_support.h"
#include "temp_dir.h"
#include "tree_listing.h"
#include "util/unzip.h"

namespace {

using namespace veltro;

// A bomb's file stops growing here (the write fails) instead of filling the disk.
constexpr rlim_t kFileSizeLimit = 8u << 20;

const bool kWritesCapped = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kFileSizeLimit, kFileSizeLimit};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}();

enum class Layout { Fresh, Empty, Links };

void prepareSandbox(const std::filesystem::path& box, const std::filesystem::path& dest,
                    Layout layout) {
    using veltro::test::writeFile;
    writeFile(box / "beside.txt", "beside");
    writeFile(box / "outside/kept.txt", "kept");
    writeFile(box / "work/sibling/inner.txt", "inner");
    writeFile(box / "work/sibling.txt", "sibling");
    ::chmod((box / "outside").c_str(), 0750);
    ::chmod((box / "outside/kept.txt").c_str(), 0640);
    ::chmod((box / "work/sibling").c_str(), 0700);
    if (layout == Layout::Fresh) return;
    std::filesystem::create_directory(dest);
    ::chmod(dest.c_str(), 0755);
    if (layout == Layout::Links) {
        std::filesystem::create_directory_symlink(box / "outside", dest / "linked");
        std::filesystem::create_symlink(box / "outside/kept.txt", dest / "linked.txt");
    }
}

bool isBelow(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::check(kWritesCapped, "the file size limit is set");
    if (size == 0) return 0;
    const Layout layout = data[0] % 4 == 1   ? Layout::Empty
                          : data[0] % 4 == 2 ? Layout::Links
                                             : Layout::Fresh;
    const std::string_view archive(reinterpret_cast<const char*>(data) + 1, size - 1);

    const veltro::test::TempDir temp;
    const std::filesystem::path box = temp.path();
    const std::filesystem::path dest = box / "work/dest";
    prepareSandbox(box, dest, layout);
    veltro::test::writeFile(box / "input.zip", archive);

    const auto before = fuzz::listTree(box);
    (void)Unzip((box / "input.zip").string(), dest.string());
    const auto after = fuzz::listTree(box);

    const std::string destName = "work/dest";
    for (const auto& [path, state] : before) {
        if (path == destName || isBelow(path, destName)) continue;
        const auto now = after.find(path);
        if (now == after.end()) fuzz::check(false, "nothing outside is removed: " + path);
        if (now->second != state) fuzz::check(false, "nothing outside changes: " + path);
    }
    for (const auto& [path, state] : after) {
        if (before.contains(path)) continue;
        if (!isBelow(path, destName)) fuzz::check(false, "nothing is created outside: " + path);
        fuzz::check(state.type == S_IFREG || state.type == S_IFDIR,
                    "the extraction makes only plain files and folders");
    }
    return 0;
}
