#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltro {

// A restore writes each file beside its place as ".veltro-restore-PID-N-R" (three runs of
// digits), holds a lock on it while it writes, and renames it over the place. A restore
// killed mid-way leaves that file behind; these remove such files and nothing else.

// The temporary's name for one write; unique within the process and across processes.
std::string restoreTemporaryName();

// Whether `name` is of that form.
bool isRestoreTemporaryName(std::string_view name);

// Removes from the open folder every regular file of that form whose lock can be had
// (its writer has ended); links, folders and live writers' files stay. `shown` names the
// folder in the log. Answers how many went.
std::size_t removeRestoreTemporaries(int folderFd, const std::string& shown);

// The same in every SavedVariables folder of the game's accounts, account-wide and per
// character (WTF/Account/*/SavedVariables, WTF/Account/*/*/*/SavedVariables), following
// the player's folder links on the way as the restore does.
std::size_t removeRestoreLeftovers(const std::string& gameFolder);

}  // namespace veltro
