#pragma once

#include <expected>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"

namespace veltro {

// An extraction into the AddOns folder as a transaction that a kill at any moment cannot
// leave half done. Its journal is a hidden folder in the AddOns folder (same volume, so
// each rename is atomic) that holds, written and synced before anything else happens, the
// list of top-level names the extraction may create that did not exist before, and, for an
// update, the old entries it replaces. Committing renames the journal folder to a "done" name
// first, so a kill while it is being removed never puts the old version back over the new.
class AddonJournal {
  public:
    // Moves each entry of `setAside` (paths in `addonsDir`; those not there, symbolic links
    // and journals are passed over) into the journal, then records which of `mayCreate` are not in
    // `addonsDir` (so the names set aside count as absent). On failure nothing has changed.
    static std::expected<AddonJournal, Error> begin(const std::string& addonsDir,
                                                    const std::set<std::string>& mayCreate,
                                                    const std::vector<std::string>& setAside);

    AddonJournal(AddonJournal&& other) noexcept;
    AddonJournal& operator=(AddonJournal&&) = delete;
    AddonJournal(const AddonJournal&) = delete;
    // A journal neither committed nor rolled back stays on disk, for the next recovery.
    ~AddonJournal();

    // The extraction is whole: syncs what it created, marks the journal done and removes it
    // with the old version.
    void commit();
    // Removes every recorded name and puts the old entries back.
    void rollBack();

  private:
    AddonJournal(std::string addonsDir, std::string folder)
        : m_addonsDir(std::move(addonsDir)), m_folder(std::move(folder)) {}
    std::string m_addonsDir;
    std::string m_folder;  // empty once committed or rolled back
};

// Finishes what a kill cut short in `addonsDir`: a journal marked done is removed; any
// other journal is rolled back. Runs before the AddOns folder is scanned, holding the
// folder's lock (AddonsFolderLock), which every writer holds while its journal is open: it
// waits while another program's (or thread's) extraction runs, and touches nothing when
// the lock cannot be had. Journals that this process holds open are left alone. Each repair
// is logged at info level.
void recoverInterruptedExtractions(const std::string& addonsDir);

}  // namespace veltro
