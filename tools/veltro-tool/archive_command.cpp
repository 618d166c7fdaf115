/*
 * Lists, extracts from and builds resource archives. runArchive() picks the action by its first
 * word and the number of arguments. Listing and extracting read the file's bytes and open a reader
 * on them, while packing goes the other way, from a manifest and a folder to one output file. An
 * error at a step ends the command with one line and status 1.
 */
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/resource_pack.h"
#include "commands.h"

namespace veltro::tool {
namespace {

// One line per item: number, expanded size, stored size, "lzf" or "raw", name.
int list(std::string_view file) {
    const auto bytes = archive::readBytes(std::string(file));
    if (!bytes) return fail(bytes.error().text());
    const auto reader = archive::ArchiveReader::open(*bytes);
    if (!reader) return fail(reader.error().text());
    const auto items = reader->items();
    if (!items) return fail(items.error().text());
    for (const archive::NamedItem& item : *items) {
        // For a raw item the stored size fills both columns: 300 stored bytes print 300 twice.
        const std::uint32_t size =
            item.entry.compressed() ? item.entry.expandedSize : item.entry.storedSize;
        fmt::print("{:3} {:8} {:8} {} {}\n", item.number, size, item.entry.storedSize,
                   item.entry.compressed() ? "lzf" : "raw", item.name);
    }
    return 0;
}

int cat(std::string_view file, std::string_view name) {
    const auto bytes = archive::readBytes(std::string(file));
    if (!bytes) return fail(bytes.error().text());
    const auto reader = archive::ArchiveReader::open(*bytes);
    if (!reader) return fail(reader.error().text());
    const auto item = reader->read(name);
    if (!item) return fail(item.error().text());
    // The flush belongs to the check: buffered bytes may fail only there, as on a full disk.
    if (std::fwrite(item->data(), 1, item->size(), stdout) != item->size() ||
        std::fflush(stdout) != 0) {
        return fail("write to standard output failed");
    }
    return 0;
}

int pack(std::string_view dir, std::string_view manifest, std::string_view out) {
    const auto names = archive::readManifest(std::string(manifest));
    if (!names) return fail(names.error().text());
    const auto packed = archive::packFolder(std::string(dir), *names);
    if (!packed) return fail(packed.error().text());
    // Opened after the packing succeeded, because opening empties a file already there; an earlier
    // error leaves it as it was.
    std::ofstream file{std::string(out), std::ios::binary | std::ios::trunc};
    if (!file) return fail(Error::fromErrno("create", out, errno).text());
    file.write(reinterpret_cast<const char*>(packed->data()),
               static_cast<std::streamsize>(packed->size()));
    // Flushed here because the destructor would hide the error; a failed write() above shows up
    // here too.
    if (!file.flush()) return fail(Error::fromErrno("write", out, errno).text());
    return 0;
}

}  // namespace

int runArchive(Args args) {
    if (args.size() == 2 && args[0] == "list") return list(args[1]);
    if (args.size() == 3 && args[0] == "cat") return cat(args[1], args[2]);
    if (args.size() == 4 && args[0] == "pack") return pack(args[1], args[2], args[3]);
    return usage("archive");
}

}  // namespace veltro::tool
