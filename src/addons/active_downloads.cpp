#include "addons/active_downloads.h"

namespace veltro {

bool ActiveDownloads::claim(const std::string& path) {
    std::lock_guard lock(m_mutex);
    return m_paths.insert(path).second;
}

void ActiveDownloads::release(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_paths.erase(path);
}

}  // namespace veltro
