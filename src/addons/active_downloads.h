#pragma once

#include <mutex>
#include <set>
#include <string>

namespace veltro {

// The archive paths being downloaded right now. Two installs of the same add-on would
// write into one file at once, so a second one waits for no one: it is not started.
class ActiveDownloads {
  public:
    // Takes the path for one download; false while another download holds it.
    bool claim(const std::string& path);
    // Also forgets a cancellation of the path.
    void release(const std::string& path);
    // Asks the holder of a claimed path to give its work up (the add-on it updates was
    // deleted); it looks at cancelled() at its safe points. False when nobody holds it.
    bool cancel(const std::string& path);
    bool cancelled(const std::string& path);

  private:
    std::mutex m_mutex;
    std::set<std::string> m_paths;
    std::set<std::string> m_cancelled;
};

}  // namespace veltro
