// pack-resources: the build step that packs the resource folder into the program's archive.
//   pack-resources DIR MANIFEST OUT [--depfile FILE] [--source FILE]
// writes the archive to OUT; --depfile lists the files it was made from (for Ninja), --source
// writes a C++ file defining the archive as the byte array `veltro::resources`.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/resource_pack.h"
#include "base/error.h"

namespace {

namespace fs = std::filesystem;
using veltro::Error;

// Writes next to the target and renames, so an interrupted build never leaves half a file.
std::expected<void, Error> writeAtomically(const fs::path& file, std::string_view content) {
    const fs::path temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return std::unexpected(Error::fromErrno("create", temp.string(), errno));
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out.flush()) return std::unexpected(Error::fromErrno("write", temp.string(), errno));
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) return std::unexpected(Error::pathError("rename", file.string(), ec.message()));
    return {};
}

// Make's rules: a space or "#" is escaped with "\", "$" doubled.
std::string depfileEscaped(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#') out.push_back('\\');
        if (c == '$') out.push_back('$');
        out.push_back(c);
    }
    return out;
}

std::string depfile(const fs::path& out, const fs::path& manifest, const fs::path& dir,
                    const std::vector<std::string>& names) {
    std::string text = depfileEscaped(fs::absolute(out).string()) + ":";
    text += " \\\n  " + depfileEscaped(fs::absolute(manifest).string());
    for (const std::string& name : names) {
        text += " \\\n  " + depfileEscaped(fs::absolute(dir / name).string());
    }
    return text + "\n";
}

std::string cppSource(const std::vector<std::uint8_t>& archive) {
    std::string text =
        "// Made by pack-resources from the resource folder; do not edit.\n"
        "#include \"embedded_resources.h\"\n\n"
        "namespace veltro {\n\n"
        "alignas(8) extern const unsigned char resources[] = {";
    text.reserve(text.size() + archive.size() * 4 + 256);
    for (std::size_t i = 0; i < archive.size(); ++i) {
        if (i % 24 == 0) text += "\n   ";
        text += ' ';
        text += std::to_string(archive[i]);
        text += ',';
    }
    text += "\n};\nextern const std::size_t resourcesSize = " + std::to_string(archive.size()) +
            ";\n\n}  // namespace veltro\n";
    return text;
}

int fail(std::string_view message) {
    std::fprintf(stderr, "pack-resources: %.*s\n", static_cast<int>(message.size()),
                 message.data());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> positional;
    std::string_view depfilePath;
    std::string_view sourcePath;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--depfile" || arg == "--source") && i + 1 < argc) {
            (arg == "--depfile" ? depfilePath : sourcePath) = argv[++i];
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3) {
        std::fprintf(stderr,
                     "usage: pack-resources DIR MANIFEST OUT [--depfile FILE] [--source FILE]\n");
        return 2;
    }
    const fs::path dir(positional[0]);
    const fs::path manifest(positional[1]);
    const fs::path out(positional[2]);

    const auto names = veltro::archive::readManifest(manifest);
    if (!names) return fail(names.error().text());
    const auto archive = veltro::archive::packFolder(dir, *names);
    if (!archive) return fail(archive.error().text());

    const std::string_view bytes(reinterpret_cast<const char*>(archive->data()), archive->size());
    if (auto written = writeAtomically(out, bytes); !written) return fail(written.error().text());
    if (!sourcePath.empty()) {
        if (auto written = writeAtomically(fs::path(sourcePath), cppSource(*archive)); !written) {
            return fail(written.error().text());
        }
    }
    if (!depfilePath.empty()) {
        if (auto written =
                writeAtomically(fs::path(depfilePath), depfile(out, manifest, dir, *names));
            !written) {
            return fail(written.error().text());
        }
    }
    return 0;
}
