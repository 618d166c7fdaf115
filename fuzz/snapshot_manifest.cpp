// Snapshot manifests. The whole input is read as snapshot.json; a manifest that is accepted
// must keep every promise of the reader, checked here without the reader's helpers: each
// path a saved-settings path by a rule written again below, no path twice, none another's
// folder, each digest 64 lower-case hex digits, each time readable, and writing it out and
// reading it back gives the same manifest (names that are not UTF-8 too, through their
// escaped bytes), and a written name's text is UTF-8 with its bytes beside it exactly
// when it needs them. The input and each of its lines are also put to isSettingsPath, whose
// answer must be the rule's.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

// Strict UTF-8 by the table of well-formed byte sequences (Unicode, table 3-7).
bool referenceUtf8(std::string_view text) {
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const auto in = [&](std::size_t k, unsigned lo, unsigned hi) {
        return k < text.size() && byte(k) >= lo && byte(k) <= hi;
    };
    while (i < text.size()) {
        const unsigned b = byte(i);
        if (b < 0x80) {
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF && in(i + 1, 0x80, 0xBF)) {
            i += 2;
        } else if (b == 0xE0 && in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF)) {
            i += 3;
        } else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && in(i + 1, 0x80, 0xBF) &&
                   in(i + 2, 0x80, 0xBF)) {
            i += 3;
        } else if (b == 0xED && in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF)) {
            i += 3;
        } else if (b == 0xF0 && in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) &&
                   in(i + 3, 0x80, 0xBF)) {
            i += 4;
        } else if (b >= 0xF1 && b <= 0xF3 && in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) &&
                   in(i + 3, 0x80, 0xBF)) {
            i += 4;
        } else if (b == 0xF4 && in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) &&
                   in(i + 3, 0x80, 0xBF)) {
            i += 4;
        } else {
            return false;
        }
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
    for (const SnapshotFile& file : manifest->files) {
        for (std::size_t end = 0; (end = file.path.find('/', end + 1)) != std::string::npos;)
            fuzz::check(!seen.contains(file.path.substr(0, end)), "no path is another's folder");
    }
    fuzz::check(manifestSeconds(manifest->time).has_value(), "the time is readable");
    const auto named = operationNamed(operationName(manifest->operation));
    fuzz::check(named == manifest->operation, "the operation's name reads back");

    const std::string written = encodeManifest(*manifest);
    const nlohmann::json document = nlohmann::json::parse(written, nullptr, false);
    fuzz::check(!document.is_discarded(), "a written manifest is JSON");
    for (std::size_t i = 0; i < manifest->files.size(); ++i) {
        const std::string& path = manifest->files[i].path;
        const auto& entry = document["files"][i];
        const bool plain = referenceUtf8(path);
        fuzz::check(entry.contains("pathBytes") != plain,
                    "a path's bytes are written beside it exactly when it is not UTF-8");
        fuzz::check(plain == (entry["path"].get<std::string>() == path),
                    "a UTF-8 path is written as it is");
    }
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
