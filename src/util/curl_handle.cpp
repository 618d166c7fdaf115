#include "util/curl_handle.h"

#include <mutex>

namespace veltro {

CurlHandle newCurlHandle() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlHandle(curl_easy_init());
}

std::string curlErrorText(CURLcode code, const char* details) {
    return details[0] != '\0' ? details : curl_easy_strerror(code);
}

}  // namespace veltro
