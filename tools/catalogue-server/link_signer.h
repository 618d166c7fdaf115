#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltro::catalogue {

// Signs download links with HMAC-SHA256 over the link's path and its expiry time, and checks
// them. The key is given by the operator or drawn at random per process; it is never logged.
class LinkSigner {
  public:
    enum class Verdict { Valid, Missing, Bad, Expired };

    // An empty key means a random one.
    LinkSigner(std::string key, std::int64_t ttlSeconds);

    // 32 random bytes as hex, for a key that lives as long as the process.
    static std::string randomKey();

    // `url` with "expires" and "signature" query fields added; `path` is the URL's path as
    // the server will see it when the link is fetched.
    std::string sign(std::string_view url, std::string_view path, std::int64_t now) const;

    Verdict check(std::string_view path, std::string_view expires, std::string_view signature,
                  std::int64_t now) const;

    std::int64_t ttlSeconds() const { return m_ttl; }

  private:
    std::string mac(std::string_view path, std::string_view expires) const;

    std::string m_key;
    std::int64_t m_ttl;
};

// Lower-case hex of `bytes`.
std::string toHex(std::string_view bytes);
// n random bytes from the system's generator, as lower-case hex.
std::string randomHex(std::size_t n);

}  // namespace veltro::catalogue
