/*
 * Creates curl handles, words their errors and ends transfers that stand still. arm() resets the
 * watch and registers onProgress, which curl then calls during the perform; the flags it leaves,
 * read together with the result code, tell why the transfer ended.
 */
#include "util/curl_handle.h"

#include <mutex>

#include "base/stop_request.h"

namespace veltro {

CurlHandle newCurlHandle() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlHandle(curl_easy_init());
}

std::string curlErrorText(CURLcode code, const char* details) {
    return details[0] != '\0' ? details : curl_easy_strerror(code);
}

void StallWatch::arm(CURL* handle) {
    m_lastMove = std::chrono::steady_clock::now();
    m_down = 0;
    m_up = 0;
    m_fired = false;
    m_stopped = false;
    const auto limitMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_limit);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limitMs.count()));
    // Curl calls no progress callback while this option has its default of 1.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &StallWatch::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
}

bool StallWatch::fired(CURLcode result) const {
    // The connect time-out is curl's own and leaves m_fired false, so its result code counts
    // alone.
    return (m_fired && result == CURLE_ABORTED_BY_CALLBACK) || result == CURLE_OPERATION_TIMEDOUT;
}

int StallWatch::onProgress(void* self, curl_off_t, curl_off_t downNow, curl_off_t,
                           curl_off_t upNow) {
    auto& watch = *static_cast<StallWatch*>(self);
    // Asked before the byte counts, so that a transfer still moving can be stopped too; the
    // non-zero return makes curl abort.
    if (stopRequested() || (watch.m_stop && watch.m_stop())) {
        watch.m_stopped = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    // The counts start again with each answer of a redirect chain: any change is a move.
    if (downNow != watch.m_down || upNow != watch.m_up) {
        watch.m_down = downNow;
        watch.m_up = upNow;
        watch.m_lastMove = now;
        return 0;
    }
    if (now - watch.m_lastMove < watch.m_limit) return 0;
    watch.m_fired = true;
    return 1;
}

}  // namespace veltro
