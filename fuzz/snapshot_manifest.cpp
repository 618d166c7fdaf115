// Snapshot manifests. The whole input is read as snapshot.json; a manifest that is accepted
// must keep every promise of the reader, checked here without the reader's helpers: each
// path a saved-settings path by a rule written again below, no path twice, each digest 64
// lower-case hex digits, each time readable, and writing it out and reading it back gives
// the same manifest. The input and each of its lines are also put to isSettingsPath, whose
// answer must be the rule's.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "addons/snapshot_manifest.h"
#include "fuzz_support.h"

namespace {

using namespace veltro;

// Relative, "/"-separated elements, none empty, "." or "..", the first two WTF and
// Account and at least one more below them; no NUL byte, which no file name holds.
bool referenceSettingsPath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view element = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (element.empty() || element == "." || element == ".." ||
            element.find('\0') != std::string_view::npos)
            return false;
        if (count == 0 && element != "WTF") return false;
        if (count == 1 && element != "Account") return false;
        ++count;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return count >= 3;
}

bool lowerHexDigest(std::string_view digest) {
    if (digest.size() != 64) return false;
    for (const char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

void checkPathRule(std::string_view path) {
    fuzz::check(isSettingsPath(path) == referenceSettingsPath(path),
                "isSettingsPath answers as the path rule does");
}

void checkManifest(std::string_view text) {
    const auto manifest = decodeManifest(text);
    if (!manifest) {
        fuzz::check(!manifest.error().text().empty(), "a refusal says why");
        return;
    }
    std::set<std::string> seen;
    for (const SnapshotFile& file : manifest->files) {
        fuzz::check(referenceSettingsPath(file.path), "every path is a saved-settings path");
        fuzz::check(seen.insert(file.path).second, "no path comes twice");
        fuzz::check(lowerHexDigest(file.sha256), "every digest is 64 lower-case hex digits");
    }
    fuzz::check(manifestSeconds(manifest->time).has_value(), "the time is readable");
    const auto named = operationNamed(operationName(manifest->operation));
    fuzz::check(named == manifest->operation, "the operation's name reads back");

    const std::string written = encodeManifest(*manifest);
    const auto again = decodeManifest(written);
    fuzz::check(again.has_value(), "a written manifest is accepted");
    fuzz::check(*again == *manifest, "writing and reading back gives the same manifest");
    fuzz::check(encodeManifest(*again) == written, "writing is stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkManifest(text);
    checkPathRule(text);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        checkPathRule(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
