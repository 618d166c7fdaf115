/*
 * Two path sets share one mutex: a path can be marked cancelled only while claimed, and release
 * clears both, so the next claim starts uncancelled.
 */
#include "addons/active_downloads.h"

namespace veltro {

bool ActiveDownloads::claim(const std::string& path) {
    std::lock_guard lock(m_mutex);
    // insert yields false when the path is already held.
    return m_paths.insert(path).second;
}

void ActiveDownloads::release(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_paths.erase(path);
    m_cancelled.erase(path);
}

bool ActiveDownloads::cancel(const std::string& path) {
    std::lock_guard lock(m_mutex);
    if (!m_paths.contains(path)) return false;
    m_cancelled.insert(path);
    return true;
}

bool ActiveDownloads::cancelled(const std::string& path) {
    std::lock_guard lock(m_mutex);
    return m_cancelled.contains(path);
}

}  // namespace veltro
