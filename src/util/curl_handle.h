#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "util/stall_time.h"

namespace veltro {

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

// A new easy handle, empty when curl cannot make one. The first call also runs curl's
// process-wide set-up, which must happen once before any handle exists.
CurlHandle newCurlHandle();

// The text for a failed transfer: what curl wrote into the error buffer `details`,
// or its general text for `code` when it wrote nothing there.
std::string curlErrorText(CURLcode code, const char* details);

// Ends a transfer that moves no byte, in either direction, for the stall time; connecting
// and waiting for the answer count as standing still. A transfer that moves keeps going
// however slowly and however long it takes. curl's own low-speed limit is not used: it
// judges a whole-bytes average over a few seconds, which can read a steady trickle of
// one byte a second as 0 bytes/s and cut it.
//
// arm() before each curl_easy_perform on the handle; the watch must outlive the perform
// and serves one handle on one thread.
class StallWatch {
  public:
    explicit StallWatch(std::chrono::seconds limit) : m_limit(limit) {}

    // Sets the handle's connect time-out and progress callback, and restarts the clock.
    void arm(CURL* handle);
    // Whether the last perform was ended by this watch (its result is then
    // CURLE_ABORTED_BY_CALLBACK or, while connecting, CURLE_OPERATION_TIMEDOUT).
    bool fired(CURLcode result) const;
    // Also ends the transfer, at its next progress call, when the process is asked to stop
    // (stopRequested) or `stop` answers true; stopped() then says so.
    void setStop(std::function<bool()> stop) { m_stop = std::move(stop); }
    bool stopped(CURLcode result) const { return m_stopped && result == CURLE_ABORTED_BY_CALLBACK; }

  private:
    static int onProgress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                          curl_off_t upNow);

    std::chrono::seconds m_limit;
    std::chrono::steady_clock::time_point m_lastMove;
    curl_off_t m_down = 0;
    curl_off_t m_up = 0;
    bool m_fired = false;
    std::function<bool()> m_stop;
    bool m_stopped = false;
};

}  // namespace veltro
