#include "addons/addon_journal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "addons/addons_folder_lock.h"
#include "addons/install_steps.h"
#include "util/clean_path.h"
#include "util/logger.h"
#include "util/unique_fd.h"
#include "util/write_all.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Hidden names that the scan passes over: their top level holds no .toc file.
constexpr std::string_view kOpenPrefix = ".veltro-old-";
constexpr std::string_view kDonePrefix = ".veltro-done-";
// The names the extraction may create, each ended by a NUL (a name may hold a line feed).
// Written under a temporary name and renamed, so a journal file that exists is complete.
constexpr std::string_view kCreatedFile = "created";
constexpr std::string_view kCreatedPartFile = "created.part";

// The journals this process has open, by the mkdtemp suffix that their open and done names
// share: a recovery that runs beside an extraction (a refresh while an install writes) must
// leave it alone. Recovery holds the lock throughout, so a journal is either registered
// before a recovery lists the folder or created after it.
std::mutex g_liveMutex;
std::set<std::string> g_live;

std::string suffixOf(std::string_view name) {
    for (const std::string_view prefix : {kOpenPrefix, kDonePrefix}) {
        if (name.starts_with(prefix)) return std::string(name.substr(prefix.size()));
    }
    return {};
}

void unregister(const std::string& folder) {
    const std::lock_guard lock(g_liveMutex);
    g_live.erase(suffixOf(baseName(folder)));
}

bool nothingAt(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

// Flushes a file or folder to the disk, so that a power loss cannot reorder it after a
// later rename. A failure is logged: the journal then only guards against a crash.
void syncPath(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        log::info("{}", Error::fromErrno("fsync", path, errno).text());
}

void syncTree(const std::string& path) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::directory) {
        for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end;
             it.increment(ec)) {
            const auto type = it->symlink_status(ec).type();
            if (type == fs::file_type::regular || type == fs::file_type::directory)
                syncPath(it->path().string());
        }
    }
    if (!nothingAt(path)) syncPath(path);
}

// A recorded name may only ever name one entry of the AddOns folder, and never a journal.
bool isRemovableName(std::string_view name) {
    return isFolderName(name) && !name.starts_with(kOpenPrefix) && !name.starts_with(kDonePrefix) &&
           name != AddonsFolderLock::kFileName;
}

std::expected<void, Error> writeCreated(const std::string& folder,
                                        const std::vector<std::string>& names) {
    std::string content;
    for (const std::string& name : names) content.append(name).push_back('\0');
    const std::string part = joinPath(folder, kCreatedPartFile);
    UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", part, errno));
    if (!writeAll(fd.get(), content) || ::fsync(fd.get()) != 0 || fd.close() != 0)
        return std::unexpected(Error::fromErrno("write", part, errno));
    const std::string file = joinPath(folder, kCreatedFile);
    if (::rename(part.c_str(), file.c_str()) != 0)
        return std::unexpected(Error::fromErrno("rename", part, errno));
    syncPath(folder);
    return {};
}

std::vector<std::string> readCreated(const std::string& folder) {
    std::string content;
    const std::string file = joinPath(folder, kCreatedFile);
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    char buffer[4096];
    for (ssize_t n; fd.get() >= 0 && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
        content.append(buffer, static_cast<std::size_t>(n));
    std::vector<std::string> names;
    for (std::size_t start = 0, end; (end = content.find('\0', start)) != std::string::npos;
         start = end + 1)
        names.emplace_back(content, start, end - start);
    return names;
}

void removeAll(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) log::info("{}", Error::pathError("remove", path, ec.message()).text());
}

// Undoes one journal. Each step is safe to repeat, so a kill during it only means the
// next recovery does it again: the recorded names go first, then the record itself, and
// only then does the old folder return under a name that was recorded.
void rollBackFolder(const std::string& addonsDir, const std::string& folder) {
    for (const std::string& name : readCreated(folder)) {
        if (isRemovableName(name)) removeAll(joinPath(addonsDir, name));
    }
    syncPath(addonsDir);
    std::error_code ec;
    fs::remove(joinPath(folder, kCreatedFile), ec);
    fs::remove(joinPath(folder, kCreatedPartFile), ec);
    syncPath(folder);

    bool keep = false;
    std::vector<std::string> held;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        held.push_back(it->path().filename().string());
    for (const std::string& name : held) {
        const std::string from = joinPath(folder, name);
        const std::string to = joinPath(addonsDir, name);
        if (!isRemovableName(name) || !nothingAt(to)) {
            log::info("{} is in the way; the old version stays in {}", to, from);
            keep = true;
            continue;
        }
        fs::rename(from, to, ec);
        if (ec) {
            log::info("{}; the old version stays in {}",
                      Error::pathError("rename", from, ec.message()).text(), from);
            keep = true;
            continue;
        }
        log::info("the old version was put back: {}", to);
    }
    syncPath(addonsDir);
    if (!keep) removeAll(folder);
}

}  // namespace

std::expected<AddonJournal, Error> AddonJournal::begin(const std::string& addonsDir,
                                                       const std::set<std::string>& mayCreate,
                                                       const std::vector<std::string>& setAside) {
    // Each entry set aside travels into the journal by one rename, so it must sit in this
    // folder. A journal is never one of them, and neither is what is not there. Nor is a
    // symbolic link: it is the player's own arrangement (a checkout kept elsewhere), which
    // an extraction neither writes through nor replaces.
    std::vector<std::string> moving;
    for (const std::string& path : setAside) {
        const std::string name = baseName(path);
        std::error_code ec;
        const auto type = fs::symlink_status(path, ec).type();
        if (type == fs::file_type::not_found || type == fs::file_type::symlink ||
            !isRemovableName(name))
            continue;
        if (cleanPath(dirName(path)) != cleanPath(addonsDir))
            return std::unexpected(
                Error::pathError("replace", path, "not in the AddOns folder " + addonsDir));
        if (std::find(moving.begin(), moving.end(), name) == moving.end()) moving.push_back(name);
    }

    std::string folder = joinPath(addonsDir, std::string(kOpenPrefix) + "XXXXXX");
    {
        const std::lock_guard lock(g_liveMutex);
        if (::mkdtemp(folder.data()) == nullptr)
            return std::unexpected(Error::fromErrno("mkdtemp", folder, errno));
        g_live.insert(suffixOf(baseName(folder)));
    }
    // Until the journal is handed out, a failure unregisters it.
    struct Unregister {
        const std::string* folder;
        ~Unregister() {
            if (folder) unregister(*folder);
        }
    } unregisterOnFailure{&folder};

    // The old entries move before the names are recorded: a record that exists may have its
    // names removed, and the old entries' names must then be free. A journal without a
    // record only ever has its entries put back, so a failure or a kill among the moves
    // brings back those already moved.
    for (const std::string& name : moving) {
        std::error_code ec;
        const std::string from = joinPath(addonsDir, name);
        fs::rename(from, joinPath(folder, name), ec);
        if (ec) {
            rollBackFolder(addonsDir, folder);
            return std::unexpected(Error::pathError("rename", from, ec.message()));
        }
    }
    if (!moving.empty()) {
        syncPath(folder);
        syncPath(addonsDir);
    }
    // Only names that are absent now can be removed later: a folder the player had stays.
    std::vector<std::string> created;
    for (const std::string& name : mayCreate) {
        if (isRemovableName(name) && nothingAt(joinPath(addonsDir, name))) created.push_back(name);
    }
    if (auto recorded = writeCreated(folder, created); !recorded) {
        rollBackFolder(addonsDir, folder);
        return std::unexpected(recorded.error());
    }
    unregisterOnFailure.folder = nullptr;
    return AddonJournal(addonsDir, std::move(folder));
}

AddonJournal::~AddonJournal() {
    if (!m_folder.empty()) unregister(m_folder);
}

AddonJournal::AddonJournal(AddonJournal&& other) noexcept
    : m_addonsDir(std::move(other.m_addonsDir)), m_folder(std::exchange(other.m_folder, {})) {}

void AddonJournal::commit() {
    if (m_folder.empty()) return;
    // The new version and its stamp reach the disk before the commit does.
    for (const std::string& name : readCreated(m_folder)) {
        if (isRemovableName(name)) syncTree(joinPath(m_addonsDir, name));
    }
    syncPath(m_addonsDir);
    const std::string base = baseName(m_folder);
    const std::string done =
        joinPath(m_addonsDir, std::string(kDonePrefix) + base.substr(kOpenPrefix.size()));
    std::error_code ec;
    fs::rename(m_folder, done, ec);
    if (ec) {
        // Still open: the next recovery would undo a whole update, so the record goes instead.
        log::info("{}", Error::pathError("rename", m_folder, ec.message()).text());
        fs::remove(joinPath(m_folder, kCreatedFile), ec);
        syncPath(m_folder);
        removeAll(m_folder);
    } else {
        syncPath(m_addonsDir);
        removeAll(done);
    }
    unregister(m_folder);
    m_folder.clear();
}

void AddonJournal::rollBack() {
    if (m_folder.empty()) return;
    rollBackFolder(m_addonsDir, m_folder);
    unregister(m_folder);
    m_folder.clear();
}

void recoverInterruptedExtractions(const std::string& addonsDir) {
    std::error_code ec;
    if (!fs::is_directory(addonsDir, ec)) return;
    // Every writer holds the folder's lock while its journal is open: with the lock, each
    // journal found belongs to a writer that has ended. Without it nothing is touched.
    const auto folderLock = AddonsFolderLock::acquire(addonsDir);
    if (!folderLock) {
        log::info("interrupted extractions not repaired: {}", folderLock.error().text());
        return;
    }
    const std::lock_guard lock(g_liveMutex);
    std::vector<std::string> journals;
    for (fs::directory_iterator it(addonsDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if ((name.starts_with(kOpenPrefix) || name.starts_with(kDonePrefix)) &&
            !g_live.contains(suffixOf(name)))
            journals.push_back(name);
    }
    for (const std::string& name : journals) {
        const std::string folder = joinPath(addonsDir, name);
        if (name.starts_with(kDonePrefix)) {
            log::info("removing the journal of a finished extraction: {}", folder);
            removeAll(folder);
        } else {
            log::info("undoing an interrupted extraction: {}", folder);
            rollBackFolder(addonsDir, folder);
        }
    }
}

}  // namespace veltro
