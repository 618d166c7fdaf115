#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace veltro::test {

// Keeps an environment variable's value (or its absence) and puts it back at scope end, so a
// test may set or unset it freely.
class SavedEnv {
  public:
    explicit SavedEnv(std::string name) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    }
    ~SavedEnv() { restore(); }
    SavedEnv(const SavedEnv&) = delete;
    SavedEnv& operator=(const SavedEnv&) = delete;

    // Puts the kept value back now (again at scope end), for callers that must act after it.
    void restore() const {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace veltro::test
