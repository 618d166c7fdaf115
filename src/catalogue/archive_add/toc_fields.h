#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltro::catalogue {

// The fields of a .toc text the catalogue's record takes, read by the client's rules: lines
// "## Key: Value", hashes and white space trimmed, "-" in a key read as "_".
struct TocFields {
    std::string interface;  // as written: one number or a comma-separated list
    std::string title;
    std::string titleZhCN;
    std::string notes;
    std::string notesZhCN;
    std::string author;
    bool declaresDependencies = false;  // a non-empty Dependencies or RequiredDeps line
};

TocFields readTocFields(std::string_view text);

// Of "11503" or "11503, 20504, 110002", the Classic Era number (1xxxx); else the first number;
// 0 when there is none.
std::int64_t classicEraInterface(std::string_view interface);

// `title` without the game's colour codes (|cAARRGGBB and |r).
std::string withoutColourCodes(std::string_view title);

}  // namespace veltro::catalogue
