/*
 * Makes one blocking GET with curl and sorts the outcome by how far it got: a complete 200, some
 * status, a connection without a status, or neither.
 */
#include "service/service_probe.h"

#include <curl/curl.h>

#include <string>

#include "util/curl_handle.h"

namespace veltro {
namespace {

// Reporting every byte as taken keeps curl going; a smaller count would abort the transfer with an
// error.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

ServiceProbe probeService(std::string_view baseUrl, std::chrono::milliseconds timeout) {
    const CurlHandle handle = newCurlHandle();
    if (!handle) return ServiceProbe::Nothing;
    CURL* curl = handle.get();
    std::string url(baseUrl);
    if (!url.ends_with('/')) url.push_back('/');
    url.append("healthz");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // An empty string, unlike an unset option, also overrides the proxy environment variables.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A 200 whose body is cut short by the timeout fails the second test and counts as Answers.
    if (status == 200 && code == CURLE_OK) return ServiceProbe::Healthy;
    // A server that answered anything, even slowly or badly, is there: it is not ours to replace.
    if (status != 0) return ServiceProbe::Answers;
    // A connection taken but never answered is someone's too.
    curl_off_t connected = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    return connected > 0 ? ServiceProbe::Answers : ServiceProbe::Nothing;
}

}  // namespace veltro
