#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "catalogue/store/store.h"

namespace veltro::catalogue {

// Signs download links with HMAC-SHA256 over the link's path and its expiry time, and checks
// them. The key lives in the database, so links hold across restarts and on every instance
// that shares it; it is never logged.
class LinkSigner {
  public:
    enum class Verdict { Valid, Missing, Bad, Expired };

    LinkSigner(std::string key, std::int64_t ttlSeconds);

    // The stored key, made and stored on first use.
    static std::expected<std::string, Error> keyFrom(Store& store);

    // `url` with "expires" and "signature" query fields added; `path` is the URL's path as
    // the server will see it when the link is fetched. `now` in seconds.
    std::string sign(std::string_view url, std::string_view path, std::int64_t now) const;
    Verdict check(std::string_view path, std::string_view expires, std::string_view signature,
                  std::int64_t now) const;

  private:
    std::string mac(std::string_view path, std::string_view expires) const;

    std::string m_key;
    std::int64_t m_ttl;
};

}  // namespace veltro::catalogue
