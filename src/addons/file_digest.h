#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace veltro {

// SHA-256 over bytes fed in pieces; the digest as 64 lower-case hex digits.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::string_view bytes);
    // The digest of everything added; the object starts over afterwards.
    std::string hex();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

std::string sha256Hex(std::string_view bytes);

}  // namespace veltro
