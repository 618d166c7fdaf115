#include "archive/lzf_codec.h"

#include <lzf.h>

#include <string>

#include "archive/archive_error.h"

namespace veltro::archive {
namespace {

// The most one stored byte can stand for: a three-byte back reference copies 264 bytes.
constexpr std::uint64_t kMaxExpansion = 88;

Error badData(std::uint32_t expandedSize) {
    return archiveError("compressed item does not expand to its " + std::to_string(expandedSize) +
                        " bytes");
}

}  // namespace

std::vector<std::uint8_t> lzfCompress(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    // Incompressible input grows by one control byte per 32 literals.
    std::vector<std::uint8_t> out(bytes.size() + bytes.size() / 16 + 64);
    const unsigned written = lzf_compress(bytes.data(), static_cast<unsigned>(bytes.size()),
                                          out.data(), static_cast<unsigned>(out.size()));
    out.resize(written);
    return out;
}

std::expected<std::vector<std::uint8_t>, Error> lzfExpand(std::span<const std::uint8_t> stored,
                                                          std::uint32_t expandedSize) {
    // A hostile size is refused before anything is allocated for it.
    if (stored.empty() || expandedSize > stored.size() * kMaxExpansion) {
        return std::unexpected(badData(expandedSize));
    }
    std::vector<std::uint8_t> out(expandedSize);
    const unsigned written = lzf_decompress(stored.data(), static_cast<unsigned>(stored.size()),
                                            out.data(), static_cast<unsigned>(out.size()));
    if (written != expandedSize) return std::unexpected(badData(expandedSize));
    return out;
}

}  // namespace veltro::archive
