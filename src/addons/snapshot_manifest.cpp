/*
 * Turns a snapshot manifest into JSON text and back, refusing text that breaks its rules. Names of
 * paths and folders go out through putName and come back through nameField, so the escaping of the
 * two must match. Decoding checks the raw text, the format number, the single fields and then the
 * lists. Each file entry is first judged alone by decodeFile; afterwards the paths are compared
 * with one another, since a conflict shows only between entries.
 */
#include "addons/snapshot_manifest.h"

#include <nlohmann/json.hpp>

#include "base/unicode_text.h"

#include <array>
#include <ctime>
#include <set>
#include <utility>

namespace veltro {
namespace {

using nlohmann::json;

// Written by encodeManifest and required by decodeManifest, so changing it makes every manifest
// with the earlier number unreadable.
constexpr int kFormat = 1;

// One table serves both directions, operationName and operationNamed. The texts are stored in
// manifests, so a changed text makes manifests that hold the former one fail to decode.
constexpr std::array<std::pair<SnapshotOperation, std::string_view>, 5> kOperations{{
    {SnapshotOperation::DeleteAddon, "delete-addon"},
    {SnapshotOperation::DeleteAllSettings, "delete-all-settings"},
    {SnapshotOperation::DeleteAll, "delete-all"},
    {SnapshotOperation::Update, "update"},
    {SnapshotOperation::Restore, "restore"},
}};

Error refused(std::string_view why) { return Error("snapshot manifest: " + std::string(why)); }

// Upper-case digits are refused, because Sha256::hex writes lower case and the same digest in
// another case would differ as text.
bool isDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The range is not checked against the text's length: the caller must know that it fits, as
// manifestSeconds does by testing for 24 characters first.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Needs a range that digitsAt has accepted. The longest field read here has four digits, so the
// int cannot overflow: "2026" builds up as 2, 20, 202, 2026.
int number(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Null means that the field is absent, which nameField must tell apart from a field of the wrong
// type. The pointer leads into `object` and must not outlive it.
const json* field(const json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::expected<std::string, Error> stringField(const json& object, const char* name) {
    const json* value = field(object, name);
    if (value == nullptr || !value->is_string())
        return std::unexpected(refused(std::string("\"") + name + "\" is not a string"));
    return value->get<std::string>();
}

constexpr char kHex[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of an escaped name, or nothing when an escape is malformed.
std::optional<std::string> unescapeBytes(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes.push_back(text[i]);
            continue;
        }
        // Two characters must follow the percent sign. In "a%4" it stands at 1, and 1 + 2 reaches
        // the size of 3, so the escape is cut short.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%E9" gives 14 * 16 + 9 = 233, the byte 0xE9.
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

// A name field: "NAME" holds the text, with each byte that is not UTF-8 shown as U+FFFD so
// that any reader can show it; when there are such bytes, "NAMEBytes" holds them all
// faithfully (escapedBytes). A reader that knows only "NAME" then finds no file of that
// name in the snapshot and refuses it rather than write somewhere else.
std::expected<std::string, Error> nameField(const json& object, const char* name) {
    auto text = stringField(object, name);
    if (!text) return std::unexpected(text.error());
    const std::string bytesName = std::string(name) + "Bytes";
    const json* escaped = field(object, bytesName.c_str());
    // putName adds the second field only for a name that is not UTF-8, so without it the text is
    // the name itself.
    if (escaped == nullptr) return text;
    if (!escaped->is_string())
        return std::unexpected(refused("\"" + bytesName + "\" is not a string"));
    auto bytes = unescapeBytes(escaped->get_ref<const std::string&>());
    if (!bytes) return std::unexpected(refused("\"" + bytesName + "\" is not escaped bytes"));
    // Ties the two fields together, so that the name a reader shows cannot differ from the one
    // that is used. The bytes 61 FF, for instance, must come with the text "a" followed by U+FFFD.
    if (shownText(*bytes) != *text)
        return std::unexpected(refused("\"" + std::string(name) + "\" and \"" + bytesName +
                                       "\" name different things"));
    return std::move(*bytes);
}

void putName(json& object, const char* name, const std::string& value) {
    if (isUtf8(value)) {
        object[name] = value;
        return;
    }
    // This text cannot be turned back into the name, because different invalid bytes all become
    // the same U+FFFD. Only the escaped field keeps them apart.
    object[name] = shownText(value);
    object[std::string(name) + "Bytes"] = escapedBytes(value);
}

std::expected<SnapshotFile, Error> decodeFile(const json& entry) {
    if (!entry.is_object()) return std::unexpected(refused("a file is not an object"));
    auto path = nameField(entry, "path");
    if (!path) return std::unexpected(path.error());
    // The check sees the unescaped bytes, so an element written as "%2E%2E" in the escaped field
    // is judged as "..".
    if (!isSettingsPath(*path))
        return std::unexpected(refused("the path \"" + *path + "\" is not below WTF/Account"));
    const json* size = field(entry, "size");
    // The unsigned test refuses negative numbers and fractions, which the conversion below would
    // otherwise change without an error.
    if (size == nullptr || !size->is_number_unsigned())
        return std::unexpected(refused("the size of \"" + *path + "\" is not a whole number"));
    auto digest = stringField(entry, "sha256");
    if (!digest) return std::unexpected(digest.error());
    if (!isDigest(*digest))
        return std::unexpected(refused("the digest of \"" + *path + "\" is not SHA-256 hex"));
    return SnapshotFile{std::move(*path), size->get<std::uint64_t>(), std::move(*digest)};
}

}  // namespace

bool isUtf8(std::string_view text) {
    // Relies on decodeUtf8 giving a length of at least 1 for invalid bytes too, since the loop
    // would not advance otherwise. shownText and escapedBytes rely on the same.
    for (std::size_t at = 0; at < text.size();) {
        const unicode::Decoded step = unicode::decodeUtf8(text, at);
        if (!step.valid) return false;
        at += step.length;
    }
    return true;
}

std::string shownText(std::string_view bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        const unicode::Decoded step = unicode::decodeUtf8(bytes, at);
        if (step.valid)
            text.append(bytes.substr(at, step.length));
        else
            text += "\uFFFD";
        at += step.length;
    }
    return text;
}

std::string escapedBytes(std::string_view bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        const unicode::Decoded step = unicode::decodeUtf8(bytes, at);
        // The percent sign is escaped as well, so that each one in the result starts an escape:
        // "5%" becomes "5%25" and unescapeBytes gives "5%" back.
        if (step.valid && bytes[at] != '%') {
            text.append(bytes.substr(at, step.length));
        } else {
            // Just the byte at `at` is written, while the loop moves on by the whole step, so an
            // invalid step has to be one byte long for nothing to be lost.
            const auto byte = static_cast<unsigned char>(bytes[at]);
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
        at += step.length;
    }
    return text;
}

std::string_view operationName(SnapshotOperation operation) {
    for (const auto& [op, name] : kOperations) {
        if (op == operation) return name;
    }
    return {};
}

std::optional<SnapshotOperation> operationNamed(std::string_view name) {
    for (const auto& [op, text] : kOperations) {
        if (text == name) return op;
    }
    return std::nullopt;
}

// Judges the text alone, element by element, without looking at the disk. "WTF/Account/A/x.lua"
// has four elements and passes, "WTF/Account" has only two and fails, and "WTF//Account/x" fails
// on its empty element. Letter case counts, so "wtf/Account/x" is refused.
bool isSettingsPath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    std::size_t elements = 0;
    std::size_t start = 0;
    for (;;) {
        // With no slash left, find answers npos, which min turns into the end of the text.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view element = path.substr(start, end - start);
        if (element.empty() || element == "." || element == ".." ||
            element.find('\0') != std::string_view::npos)
            return false;
        if ((elements == 0 && element != "WTF") || (elements == 1 && element != "Account"))
            return false;
        ++elements;
        if (end == path.size()) break;
        // After a trailing slash this equals the size, so the next element is empty and the path
        // is refused.
        start = end + 1;
    }
    return elements >= 3;
}

std::optional<std::int64_t> manifestSeconds(std::string_view time) {
    // 2026-12-21T04:30:12.345Z
    if (time.size() != 24 || time[4] != '-' || time[7] != '-' || time[10] != 'T' ||
        time[13] != ':' || time[16] != ':' || time[19] != '.' || time[23] != 'Z')
        return std::nullopt;
    // The length and the separators have been tested by now, so these fixed positions lie within
    // the text.
    if (!digitsAt(time, 0, 4) || !digitsAt(time, 5, 2) || !digitsAt(time, 8, 2) ||
        !digitsAt(time, 11, 2) || !digitsAt(time, 14, 2) || !digitsAt(time, 17, 2) ||
        !digitsAt(time, 20, 3))
        return std::nullopt;
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so 2026-12 is stored as 126 and 11.
    parts.tm_year = number(time, 0, 4) - 1900;
    parts.tm_mon = number(time, 5, 2) - 1;
    parts.tm_mday = number(time, 8, 2);
    parts.tm_hour = number(time, 11, 2);
    parts.tm_min = number(time, 14, 2);
    parts.tm_sec = number(time, 17, 2);
    // Copied before the call, because timegm writes the normalised fields back into its argument.
    const std::tm given = parts;
    const std::time_t seconds = timegm(&parts);
    // timegm rolls impossible fields over (February 31st becomes March 3rd): only a time
    // that reads back the same is one.
    std::tm back{};
    // The same comparison refuses hour 24 and second 60, which roll into the next day and the next
    // minute.
    if (gmtime_r(&seconds, &back) == nullptr || back.tm_year != given.tm_year ||
        back.tm_mon != given.tm_mon || back.tm_mday != given.tm_mday ||
        back.tm_hour != given.tm_hour || back.tm_min != given.tm_min || back.tm_sec != given.tm_sec)
        return std::nullopt;
    // The milliseconds had to be digits but are dropped here: a time ending in 12.345Z counts as
    // second 12.
    return static_cast<std::int64_t>(seconds);
}

// A time that cannot be read or converted is answered unchanged, so the caller gets text in every
// case and no error.
std::string manifestLocalTime(std::string_view time) {
    const auto seconds = manifestSeconds(time);
    if (!seconds) return std::string(time);
    const auto t = static_cast<std::time_t>(*seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return std::string(time);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // strftime answers 0 when the result does not fit, and the buffer then holds nothing usable. A
    // four-digit year needs 19 characters of the 32.
    return n > 0 ? std::string(text, n) : std::string(time);
}

std::string encodeManifest(const SnapshotManifest& manifest) {
    json files = json::array();
    for (const SnapshotFile& file : manifest.files) {
        json entry = json::object();
        putName(entry, "path", file.path);
        entry["size"] = file.size;
        entry["sha256"] = file.sha256;
        files.push_back(std::move(entry));
    }
    // The JSON library makes an object of this list because each element is a pair that starts
    // with a string.
    json document = {
        {"format", kFormat},
        {"time", manifest.time},
        {"operation", operationName(manifest.operation)},
        {"addons", manifest.addons},
        {"files", std::move(files)},
    };
    putName(document, "gameFolder", manifest.gameFolder);
    // Add-on names are only shown: bytes that are not UTF-8 are written as U+FFFD.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::expected<SnapshotManifest, Error> decodeManifest(std::string_view text) {
    // The reader would take a NUL byte for the end of the text; JSON never holds one raw.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(refused("a NUL byte in the text"));
    // The last argument turns exceptions off, so a syntax error comes back as a discarded value,
    // which the next line tests.
    const json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return std::unexpected(refused("not JSON"));
    if (!document.is_object()) return std::unexpected(refused("not an object"));
    const json* format = field(document, "format");
    // The type is tested before get, which would throw on a string, for example.
    if (format == nullptr || !format->is_number_integer() || format->get<std::int64_t>() != kFormat)
        return std::unexpected(refused("an unknown format"));

    SnapshotManifest manifest;
    auto time = stringField(document, "time");
    if (!time) return std::unexpected(time.error());
    // The time is converted only to validate it; the manifest keeps the text itself, milliseconds
    // included.
    if (!manifestSeconds(*time)) return std::unexpected(refused("a malformed time"));
    manifest.time = std::move(*time);
    auto game = nameField(document, "gameFolder");
    if (!game) return std::unexpected(game.error());
    manifest.gameFolder = std::move(*game);
    auto operation = stringField(document, "operation");
    if (!operation) return std::unexpected(operation.error());
    const auto op = operationNamed(*operation);
    if (!op) return std::unexpected(refused("an unknown operation"));
    manifest.operation = *op;

    const json* addons = field(document, "addons");
    if (addons == nullptr || !addons->is_array())
        return std::unexpected(refused("\"addons\" is not a list"));
    for (const json& name : *addons) {
        if (!name.is_string()) return std::unexpected(refused("an add-on name is not a string"));
        manifest.addons.push_back(name.get<std::string>());
    }
    const json* files = field(document, "files");
    if (files == nullptr || !files->is_array())
        return std::unexpected(refused("\"files\" is not a list"));
    std::set<std::string> seen;
    for (const json& entry : *files) {
        auto file = decodeFile(entry);
        if (!file) return std::unexpected(file.error());
        // Paths are compared byte for byte, so two that differ only in letter case count as
        // different files.
        if (!seen.insert(file->path).second)
            return std::unexpected(refused("the path \"" + file->path + "\" comes twice"));
        manifest.files.push_back(std::move(*file));
    }
    // A file's path that is another's folder: the restore would write a file where it has
    // just made a folder, or the other way round, and stop half-way.
    for (const SnapshotFile& file : manifest.files) {
        // Tries each parent, longest first: "WTF/Account/A/x.lua" looks up "WTF/Account/A",
        // "WTF/Account" and "WTF". This needs a pass of its own over the finished set, because a
        // conflicting entry may come later in the list. Testing slash > 0 keeps slash - 1 from
        // wrapping round.
        for (std::size_t slash = file.path.rfind('/'); slash != std::string::npos && slash > 0;
             slash = file.path.rfind('/', slash - 1)) {
            const std::string folder = file.path.substr(0, slash);
            if (seen.contains(folder))
                return std::unexpected(
                    refused("the path \"" + folder + "\" names a file and a folder"));
        }
    }
    return manifest;
}

}  // namespace veltro
