// File-name patterns. The input gives two names, a small folder tree and a pattern.
// Checks that an escaped name matches itself and no other name, and that expanding the
// pattern inside the tree gives exactly what a brute-force walk of the tree gives (every
// path whose elements each match, in byte order of the names), never a path outside it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "fuzz_support.h"
#include "temp_dir.h"
#include "tree_listing.h"
#include "util/file_pattern.h"

namespace {

using namespace veltro;

// Names and patterns are drawn from these pieces: letters, every pattern character, a
// dot, a two-byte letter and a byte that is not UTF-8.
constexpr std::string_view kPieces[] = {"a", "b", "B",  ".", "*",        "?",    "[", "]",
                                        "^", "-", "\\", "!", "\xC3\xA9", "\xFF", "/", "a"};

std::string drawn(fuzz::ByteSource& in, std::size_t maxPieces, bool slashes) {
    std::string out;
    const std::size_t count = in.byte() % (maxPieces + 1);
    for (std::size_t k = 0; k < count; ++k) {
        const std::string_view p = kPieces[in.byte() % std::size(kPieces)];
        if (p == "/" && !slashes) continue;
        out += p;
    }
    return out;
}

std::vector<std::string> elementsOf(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) out.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

void checkEscaping(fuzz::ByteSource& in) {
    const std::string name = drawn(in, 8, true);
    const std::string other = drawn(in, 8, true);
    const std::string escaped = escapePattern(name);
    const auto self = matchPattern(escaped, name);
    fuzz::check(self.has_value() && *self, "an escaped name matches itself");
    const auto second = matchPattern(escaped, other);
    fuzz::check(second.has_value() && *second == (name == other),
                "an escaped name matches no other name");
}

void buildTree(fuzz::ByteSource& in, const std::filesystem::path& root) {
    const std::size_t count = in.byte() % 12;
    std::vector<std::filesystem::path> folders{root};
    for (std::size_t k = 0; k < count; ++k) {
        const std::filesystem::path parent = folders[in.byte() % folders.size()];
        const std::string name = drawn(in, 3, false);
        if (name.empty() || name == "." || name == "..") continue;
        const std::filesystem::path path = parent / name;
        if (in.byte() % 3 == 0) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        } else if (std::error_code ec; std::filesystem::create_directory(path, ec)) {
            folders.push_back(path);
        }
    }
}

void checkExpansion(fuzz::ByteSource& in) {
    const veltro::test::TempDir temp;
    const std::string root = temp.path().string();
    buildTree(in, temp.path());
    const std::string pattern = drawn(in, 10, true);
    const std::vector<std::string> elements = elementsOf(pattern);
    // A plain "." or ".." names a path by itself and may lead out: not for this check.
    for (const std::string& e : elements) {
        if (e == "." || e == "..") return;
    }

    bool malformed = false;
    for (const std::string& e : elements) malformed = malformed || !matchPattern(e, "x");
    const auto got = expandPattern(root + "/" + pattern);
    fuzz::check(got.has_value() == !malformed, "a malformed element fails the expansion");
    if (!got) return;

    std::vector<std::vector<std::string>> matches;
    if (elements.empty()) matches.emplace_back();
    for (const auto& [relative, state] : fuzz::listTree(temp.path())) {
        const std::vector<std::string> names = elementsOf(relative);
        if (names.size() != elements.size()) continue;
        bool all = true;
        for (std::size_t k = 0; k < names.size() && all; ++k)
            all = *matchPattern(elements[k], names[k]);
        if (all) matches.push_back(names);
    }
    std::sort(matches.begin(), matches.end());
    std::vector<std::string> want;
    for (const auto& names : matches) {
        std::string path = root;
        for (const std::string& n : names) path += "/" + n;
        want.push_back(path);
    }
    for (const std::string& path : *got) {
        fuzz::check(path == root || path.starts_with(root + "/"), "nothing outside the tree");
    }
    fuzz::check(*got == want, "the expansion equals a walk of the tree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ByteSource in(data, size);
    checkEscaping(in);
    checkExpansion(in);
    return 0;
}
