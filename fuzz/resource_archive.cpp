// The resource-archive reader and writer. An input whose first byte is even is read as an
// archive, from an exact-size buffer so that any read past its end is caught: every item
// and every name must read or fail cleanly, and what reads must lie inside the archive.
// An odd first byte makes the rest a list of items: their archive must be written (the
// names are valid, distinct and few) and read back with the same names, numbers and bytes.
#include <set>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "fuzz_support.h"

namespace {

using namespace veltro;
using namespace veltro::archive;

// Enough to walk every item of any archive the program ships; bounds the time per input.
constexpr std::uint32_t kMaxItemsRead = 512;

void readHostile(std::string_view rest) {
    const std::vector<std::uint8_t> bytes(rest.begin(), rest.end());
    auto reader = ArchiveReader::open(bytes);
    if (!reader) return;
    const std::uint32_t items = std::min(reader->itemCount(), kMaxItemsRead);
    for (std::uint32_t n = 1; n <= items; ++n) {
        const auto number = static_cast<std::uint16_t>(n);
        const auto entry = reader->entry(number);
        const auto content = reader->read(number);
        if (!entry) {
            fuzz::check(!content, "an item without a valid entry does not read");
            continue;
        }
        fuzz::check(std::uint64_t{entry->offset} + entry->storedSize <= bytes.size(),
                    "an entry's bytes lie inside the archive");
        if (content) {
            const std::uint32_t want =
                entry->compressed() ? entry->expandedSize : entry->storedSize;
            fuzz::check(content->size() == want, "an item reads at its recorded size");
        }
    }
    const auto named = reader->items();
    if (!named) return;
    for (const NamedItem& item : *named) {
        fuzz::check(item.number >= 1 && item.number <= reader->itemCount(),
                    "a named item's number is in the table");
        const auto entry = reader->entry(item.number);
        fuzz::check(entry && *entry == item.entry, "a named item carries its table entry");
        (void)reader->find(std::string_view(item.name));
        (void)reader->read(std::string_view(item.name));
    }
}

bool isValidName(std::string_view name) {
    return !name.empty() && name.find('\0') == name.npos && fuzz::isValidUtf8(name);
}

void roundTrip(fuzz::ByteSource& in) {
    std::vector<ArchiveItem> items;
    std::set<std::string> names;
    bool valid = true;
    while (!in.empty() && items.size() < 64) {
        const std::uint8_t header = in.byte();
        ArchiveItem item;
        item.name = std::string(in.bytes((header & 0x0F) + 1u));
        item.storage = header & 0x10 ? Storage::Compressed : Storage::Unchanged;
        const std::string_view content = in.bytes(std::size_t{in.byte()} << (header >> 5));
        item.bytes.assign(content.begin(), content.end());
        valid = valid && isValidName(item.name) && names.insert(item.name).second;
        items.push_back(std::move(item));
    }
    const auto archive = writeArchive(items);
    if (!valid) return;  // the writer may refuse such names or keep them; either is fine
    fuzz::check(archive.has_value(), "valid distinct names make an archive");

    const std::vector<std::uint8_t> bytes(*archive);
    auto reader = ArchiveReader::open(bytes);
    fuzz::check(reader.has_value(), "a written archive opens");
    fuzz::check(reader->itemCount() == items.size(), "every item is in the table");
    const auto named = reader->items();
    fuzz::check(named.has_value() && named->size() == items.size(), "every name is in the tree");
    for (std::size_t k = 0; k < items.size(); ++k) {
        const auto number = static_cast<std::uint16_t>(k + 1);
        fuzz::check((*named)[k].name == items[k].name && (*named)[k].number == number,
                    "names come back with their numbers, in order");
        fuzz::check(reader->find(std::string_view(items[k].name)) == number,
                    "a name finds its item");
        const auto content = reader->read(std::string_view(items[k].name));
        fuzz::check(content.has_value() && *content == items[k].bytes, "bytes survive");
        const auto entry = reader->entry(number);
        fuzz::check(entry.has_value() &&
                        entry->compressed() ==
                            (items[k].storage == Storage::Compressed && !items[k].bytes.empty()),
                    "the storage is as asked, an empty item unchanged");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ByteSource in(data, size);
    if (const std::uint8_t mode = in.byte(); mode % 2 == 0) {
        readHostile(in.rest());
    } else {
        roundTrip(in);
    }
    return 0;
}
