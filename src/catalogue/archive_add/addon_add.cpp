/*
 * Turns an add-on archive on disk into the next version of a catalogue record. The archive is
 * checked first, then the add-on's name and .toc fields are taken from it, then the files are
 * stored, and last a transaction compares the archive with the existing record and saves the new
 * one. Errors at any step end the call, and those before the files are stored leave the catalogue
 * untouched.
 */
#include "catalogue/archive_add/addon_add.h"

#include <fstream>
#include <sstream>

#include "catalogue/archive_add/archive_check.h"
#include "catalogue/archive_add/toc_fields.h"
#include "util/flavour_toc.h"

namespace veltro::catalogue {
namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The Classic Era .toc of `folder`, read.
std::optional<TocFields> folderToc(const std::string& folder, const std::vector<TocEntry>& tocs) {
    // The choice is made from the file names alone; the text is parsed just for the file chosen.
    // No suitable name gives nullopt.
    std::vector<std::string> names;
    for (const auto& t : tocs) names.push_back(t.fileName);
    auto chosen = classicEraToc(folder, names);
    if (!chosen) return std::nullopt;
    for (const auto& t : tocs) {
        if (t.fileName == *chosen) return readTocFields(t.text);
    }
    return std::nullopt;
}

// A given name must be one of the top folders. Otherwise the single folder whose .toc declares no
// dependencies wins: with Foo, and Foo_Options that depends on Foo, the answer is Foo. None or
// several are an error that lists the folders and asks for --name.
std::expected<std::string, Error> addonName(const std::string& path,
                                            const ArchiveContents& contents,
                                            const std::optional<std::string>& given) {
    if (given) {
        if (!contents.topFolders.contains(*given)) {
            return std::unexpected(Error(path + ": no top folder " + *given));
        }
        return *given;
    }
    std::vector<std::string> candidates;
    for (const auto& [folder, tocs] : contents.topFolders) {
        auto toc = folderToc(folder, tocs);
        if (toc && !toc->declaresDependencies) candidates.push_back(folder);
    }
    if (candidates.size() == 1) return candidates.front();
    if (candidates.empty()) {
        std::vector<std::string> all;
        for (const auto& entry : contents.topFolders) all.push_back(entry.first);
        return std::unexpected(Error(path +
                                     ": no top folder has a Classic Era .toc without "
                                     "dependencies (" +
                                     joined(all) + "); give --name"));
    }
    return std::unexpected(Error(path + ": several top folders could be the add-on (" +
                                 joined(candidates) + "); give --name"));
}

std::expected<std::string, Error> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(Error::pathError("read", path, "cannot open"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::expected<AddResult, Error> addAddonArchive(Store& store, const Files& files,
                                                const std::string& archivePath,
                                                const AddOptions& options, const Clock& clock) {
    auto contents = checkAddonArchive(archivePath, options.limitBytes);
    if (!contents) return std::unexpected(contents.error());
    auto name = addonName(archivePath, *contents, options.name);
    if (!name) return std::unexpected(name.error());
    // `at` cannot throw, since addonName returns a name taken from or found in topFolders. A
    // folder named by option may lack a Classic Era .toc; empty fields then make the title fall
    // back to the folder name.
    const TocFields toc = folderToc(*name, contents->topFolders.at(*name)).value_or(TocFields{});
    std::string page;
    // Read before anything is stored, so a page that cannot be opened stops the call without
    // leaving files behind.
    if (options.pagePath) {
        auto text = readText(*options.pagePath);
        if (!text) return std::unexpected(text.error());
        page = std::move(*text);
    }

    // The files first: a record is only ever written once its files are whole.
    auto archive = files.putFile(archivePath);
    if (!archive) return std::unexpected(archive.error());
    std::optional<Files::Stored> cover;
    if (options.coverPath) {
        auto stored = files.putFile(*options.coverPath);
        if (!stored) return std::unexpected(stored.error());
        cover = *stored;
    }

    AddResult result;
    result.name = *name;
    auto done = store.inTransaction([&]() -> std::expected<void, Error> {
        auto existing = store.addonByName(*name);
        if (!existing) return std::unexpected(existing.error());
        // Equal hashes end the work here: the version stays, and other options such as a new brief
        // or cover are not applied to the record.
        if (*existing && (*existing)->archiveSha256 == archive->sha256) {
            result.unchanged = true;
            result.version = (*existing)->version;
            return {};
        }
        // Starting from the existing record keeps what is not set below: id, topic, and also
        // categories, page and cover when no option replaces them.
        Addon addon = existing->value_or(Addon{});
        addon.name = *name;
        addon.version = *existing ? (*existing)->version + 1 : 1;
        addon.createTime = clock();
        addon.interfaceVersion = classicEraInterface(toc.interface);
        // The zhCN text is preferred, then the plain one, then for the title the folder name.
        const std::string title = toc.titleZhCN.empty() ? toc.title : toc.titleZhCN;
        addon.title = withoutColourCodes(title.empty() ? *name : title);
        const std::string notes = toc.notesZhCN.empty() ? toc.notes : toc.notesZhCN;
        // A brief given as an option is taken as it is, even if empty; colour codes are removed
        // only from the .toc notes.
        addon.brief = options.brief.value_or(withoutColourCodes(notes));
        addon.author = options.author.value_or(toc.author);
        addon.type = "addon";
        addon.archiveSha256 = archive->sha256;
        if (!options.categories.empty()) addon.categories = options.categories;
        // The option can switch the mark on but not off: false leaves a known add-on as it was.
        if (options.recommended) addon.recommended = true;
        if (options.pagePath) addon.page = page;
        if (auto put = store.putFile({archive->sha256, archive->size, "archive"}); !put) return put;
        if (cover) {
            if (auto put = store.putFile({cover->sha256, cover->size, "cover"}); !put) return put;
            addon.coverSha256 = cover->sha256;
        }
        auto saved = store.saveAddon(addon);
        if (!saved) return std::unexpected(saved.error());
        // The id is not known until the first save returns it, so a new add-on is saved twice. The
        // id must be set before the second save, which then carries the same record with its
        // topic.
        if (addon.topicId == 0) {
            // Each add-on has a topic page of its own: a new one's topic is its id.
            addon.id = *saved;
            addon.topicId = *saved;
            if (auto again = store.saveAddon(addon); !again) return std::unexpected(again.error());
        }
        result.version = addon.version;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return result;
}

}  // namespace veltro::catalogue
