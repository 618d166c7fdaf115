/*
 * Decides from file names alone which .toc files are a folder's own and which of them the Classic
 * Era client takes. Both public functions rely on ownSuffix, which cuts the folder name and the
 * extension off and hands back what is between them. classicEraToc turns that middle part into a
 * rank and keeps the lowest.
 */
#include "util/flavour_toc.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace veltro {
namespace {

constexpr std::string_view kTocSuffix = ".toc";

constexpr std::array<std::string_view, 10> kFlavourWords = {
    "Mainline", "Classic", "Vanilla", "TBC", "BCC", "Wrath", "WOTLK", "WOTLKC", "Cata", "Mists",
};

// Leaves bytes outside A to Z alone and does not depend on the locale.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

// What stands between "F" and ".toc" in an own file's name: empty for F.toc, else the
// separator and the flavour word. Nothing when the name is not an own file of F.
std::optional<std::string_view> ownSuffix(std::string_view folder, std::string_view fileName) {
    if (folder.empty() || !fileName.starts_with(folder) || !fileName.ends_with(kTocSuffix))
        return std::nullopt;
    // The folder name and the extension may overlap: folder `a.toc` and file `a.toc` pass both
    // tests above, yet 5 is less than 5 + 5. Without this check the length below would wrap
    // around.
    if (fileName.size() < folder.size() + kTocSuffix.size()) return std::nullopt;
    const std::string_view middle =
        fileName.substr(folder.size(), fileName.size() - folder.size() - kTocSuffix.size());
    if (middle.empty()) return middle;
    if (middle.front() != '_' && middle.front() != '-') return std::nullopt;
    const std::string_view word = middle.substr(1);
    const bool known =
        std::any_of(kFlavourWords.begin(), kFlavourWords.end(),
                    [&](std::string_view w) { return equalsIgnoringAsciiCase(w, word); });
    // `F_Config.toc` ends here: it has the separator, but `Config` is no flavour word.
    if (!known) return std::nullopt;
    return middle;
}

// The Classic Era client's order of preference; a lower rank wins.
std::optional<std::size_t> classicEraRank(std::string_view middle) {
    // The position is the rank, and the separator is part of the comparison: `_Classic` has rank
    // 2, `-classic` rank 3, and plain F.toc comes last with 4.
    constexpr std::array<std::string_view, 5> kOrder = {"_Vanilla", "-Vanilla", "_Classic",
                                                        "-Classic", ""};
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        if (equalsIgnoringAsciiCase(kOrder[i], middle)) return i;
    }
    return std::nullopt;
}

}  // namespace

bool isOwnToc(std::string_view folder, std::string_view fileName) {
    return ownSuffix(folder, fileName).has_value();
}

std::optional<std::string> classicEraToc(std::string_view folder,
                                         std::span<const std::string> tocFileNames) {
    // Points into the caller's list; the name is copied only on return.
    const std::string* best = nullptr;
    std::size_t bestRank = 0;
    for (const std::string& name : tocFileNames) {
        const auto middle = ownSuffix(folder, name);
        if (!middle) continue;
        const auto rank = classicEraRank(*middle);
        // An own file of another flavour, such as F_Mainline.toc, has no rank and is never a
        // candidate.
        if (!rank) continue;
        // Equal ranks come from names that differ in the flavour word's letter case. The byte
        // order settles them, so F_Vanilla.toc beats F_vanilla.toc whatever the order of the list.
        if (best == nullptr || *rank < bestRank || (*rank == bestRank && name < *best)) {
            best = &name;
            bestRank = *rank;
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

}  // namespace veltro
