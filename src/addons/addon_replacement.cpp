#include "addons/addon_replacement.h"

#include <vector>

#include "addons/addon_journal.h"
#include "addons/addons_folder_lock.h"
#include "util/clean_path.h"
#include "util/make_folders.h"

namespace veltro {
namespace {

std::expected<void, Error> extractJournaled(const std::string& addonsDir,
                                            const std::set<std::string>& mayCreate,
                                            const std::vector<std::string>& setAside,
                                            const Extraction& extract) {
    // The journal lives in the AddOns folder, which a first install may still have to make;
    // a failure shows up when the journal cannot be made.
    (void)makeFolders(addonsDir);
    // Held until the journal is committed or rolled back, so that no other program's
    // repair takes this extraction for an interrupted one.
    auto lock = AddonsFolderLock::acquire(addonsDir);
    if (!lock) return std::unexpected(lock.error());
    auto journal = AddonJournal::begin(addonsDir, mayCreate, setAside);
    if (!journal) return std::unexpected(journal.error());
    auto extracted = extract();
    if (extracted) {
        journal->commit();
    } else {
        journal->rollBack();
    }
    return extracted;
}

}  // namespace

std::expected<void, Error> replaceAddonFolder(const std::string& dir, const std::string& addonsDir,
                                              const std::set<std::string>& mayCreate,
                                              const Extraction& extract) {
    // Every entry that the new version brings is replaced whole, not only the add-on's own
    // folder: files that a release dropped from its other folders go too.
    std::vector<std::string> setAside = {dir};
    for (const std::string& name : mayCreate) setAside.push_back(joinPath(addonsDir, name));
    return extractJournaled(addonsDir, mayCreate, setAside, extract);
}

std::expected<void, Error> addToAddonsFolder(const std::string& addonsDir,
                                             const std::set<std::string>& mayCreate,
                                             const Extraction& extract) {
    return extractJournaled(addonsDir, mayCreate, {}, extract);
}

}  // namespace veltro
