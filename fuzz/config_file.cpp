// The configuration file. The input is read as a file's text, and also split into the
// four fields of a record. Checks that reading the file equals decoding its text; that
// the record's text is HTML-safe UTF-8 that decodes to the record (each invalid byte as
// U+FFFD); and that a saved file is private (0600), alone in its folder, and reads back
// as the same record.
#include <sys/stat.h>

#include <filesystem>

#include "fuzz_support.h"
#include "model/config_json.h"
#include "temp_dir.h"
#include "util/config_file.h"
#include "util/logger.h"

namespace {

using namespace veltro;

// Saving logs every record; the fuzzer's output has no room for that.
const bool kQuiet = [] {
    log::setSink([](log::Level, std::string_view) {});
    return true;
}();

Config cleaned(const Config& c) {
    return {fuzz::replaceInvalidUtf8(c.UserName), fuzz::replaceInvalidUtf8(c.Token),
            fuzz::replaceInvalidUtf8(c.LocalEXEPath), fuzz::replaceInvalidUtf8(c.Server)};
}

bool htmlSafe(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == '&') return false;
    }
    return text.find("\u2028") == text.npos && text.find("\u2029") == text.npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)kQuiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const veltro::test::TempDir temp;
    const Config start{"user", "token", "/game/wow.app", "realm"};

    const auto readPath = temp.path() / "read" / "ferrule_config";
    veltro::test::writeFile(readPath, text);
    Config fromFile = start, fromText = start;
    readConfigFile(readPath, fromFile);
    decodeConfig(text, fromText);
    fuzz::check(fromFile == fromText, "reading the file equals decoding its text");

    fuzz::ByteSource in(data, size);
    Config record;
    record.UserName = in.piece();
    record.Token = in.piece();
    record.LocalEXEPath = in.piece();
    record.Server = in.rest();

    const std::string encoded = encodeConfig(record);
    fuzz::check(fuzz::isValidUtf8(encoded), "the record's text is UTF-8");
    fuzz::check(htmlSafe(encoded), "the record's text is safe to embed in HTML");
    Config decoded;
    decodeConfig(encoded, decoded);
    fuzz::check(decoded == cleaned(record), "decoding the record's text gives the record");

    const auto folder = temp.path() / "save";
    std::filesystem::create_directory(folder);
    const auto savePath = folder / "ferrule_config";
    writeConfigFile(savePath, record);
    struct stat st {};
    fuzz::check(::stat(savePath.c_str(), &st) == 0 && (st.st_mode & 07777) == 0600,
                "the saved file is private");
    fuzz::check(std::distance(std::filesystem::directory_iterator(folder),
                              std::filesystem::directory_iterator()) == 1,
                "a save leaves nothing beside the file");
    fuzz::check(veltro::test::readFile(savePath) == encoded, "the file holds the record's text");
    Config reread;
    readConfigFile(savePath, reread);
    fuzz::check(reread == cleaned(record), "the saved file reads back as the record");
    return 0;
}
