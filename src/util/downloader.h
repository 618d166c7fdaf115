#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "util/stall_time.h"

namespace veltro {

namespace detail {
class EndSignal;
}

// Downloads one file from `Url` into `FilePath` and reports progress and completion through
// the two callbacks. Fill the fields, then call DownloadFile once (on a task of the caller's:
// it runs to completion there).
//
// Callback contract:
// - ProgressFunc(current, total) runs on a reporter thread of its own from the moment the
//   file exists: once at the start (before any byte is written), about once a second, and
//   once after the transfer has ended. `current` is the file's size on disk (1 when it is
//   empty); `total` is the length announced by a HEAD request, -1 when it announced none.
// - FinishFunc runs exactly once, on the downloading task, after the last progress report,
//   with the outcome. Neither callback is called after it.
// Both callbacks may be empty.
struct Downloader {
    using Outcome = std::expected<void, Error>;

    std::string Url;
    std::string FilePath;
    std::function<void(std::int64_t current, std::int64_t total)> ProgressFunc;
    std::function<void(const Outcome& outcome)> FinishFunc;
    // A download takes as long as it takes while bytes arrive; either request ends with
    // Error::serverSilent when nothing arrives (connecting included) for this long.
    std::chrono::seconds StallTime = kStallTime;
    // Polled while either request runs: true abandons the download, which then fails with
    // kAbandoned. A stop request of the process (stopRequested) does the same, failing
    // with stoppedError(). May be empty.
    std::function<bool()> ShouldStop;
    static constexpr std::string_view kAbandoned = "download abandoned";

    // Creates the folder of FilePath when missing and the file itself (emptied when it
    // exists; a failed download leaves what was written), then fetches the body into it.
    // Succeeds only when the GET was answered 200 and its whole body was written; a GET
    // answered otherwise fails with the status line, e.g. "404 Not Found".
    Outcome DownloadFile();

  private:
    // The progress reporter: polls the size of FilePath through its own read handle until
    // `end` arrives, then reports once more and stops.
    void downloadPercent(detail::EndSignal& end, std::int64_t total) const;
};

}  // namespace veltro
