#include "util/downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/stop_request.h"
#include "util/clean_path.h"
#include "util/curl_handle.h"
#include "util/logger.h"
#include "util/make_folders.h"
#include "util/url_for_log.h"
#include "util/write_all.h"

namespace veltro {

namespace detail {

// The one-shot notification from the downloading task to its reporter, plus the reporter's
// word that it has taken its first measure, so that the first report always precedes the
// transfer and the last one always follows it.
class EndSignal {
  public:
    void markStarted() {
        std::lock_guard lock(m_mutex);
        m_started = true;
        m_changed.notify_all();
    }
    void waitStarted() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    void send() {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }
    bool arrived() {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }
    // Waits up to `timeout`, ending early when the signal arrives.
    void waitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [this] { return m_ended; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_ended = false;
};

}  // namespace detail

namespace {

constexpr std::chrono::seconds kReportInterval{1};
constexpr long kMaxRedirects = 10;
// The receive buffer that curl hands to the write callback; the body never collects in
// memory beyond it.
constexpr long kReceiveBufferSize = 256 * 1024;

std::string_view reasonPhrase(long code) {
    switch (code) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 410:
            return "Gone";
        case 416:
            return "Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

// What the callbacks of one transfer share with DownloadFile.
struct Transfer {
    CURL* curl = nullptr;
    int fd = -1;
    const std::string* path = nullptr;
    std::string statusLine;  // of the latest answer, without the protocol version
    bool statusRejected = false;
    std::optional<Error> writeError;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // Each answer (a redirect, the final one) starts with its status line.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        const std::size_t space = line.find(' ');
        transfer.statusLine = space == std::string_view::npos ? "" : line.substr(space + 1);
    }
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    long code = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &code);
    if (code != 200) {
        // Not the file: leave it empty and end the transfer with the status.
        transfer.statusRejected = true;
        return 0;
    }
    const std::size_t total = size * count;
    if (!writeAll(transfer.fd, std::string_view(data, total))) {
        transfer.writeError = Error::fromErrno("write", *transfer.path, errno);
        return 0;
    }
    return total;
}

Error statusError(const Transfer& transfer, long code) {
    std::string line = transfer.statusLine;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // HTTP/2 answers carry no reason phrase; name the status the way HTTP/1 servers do.
    if (line.find(' ') == std::string::npos) {
        line = std::to_string(code);
        if (const std::string_view reason = reasonPhrase(code); !reason.empty()) {
            line.append(" ").append(reason);
        }
    }
    return Error(std::move(line));
}

}  // namespace

Downloader::Outcome Downloader::DownloadFile() {
    log::info("download url:{},saved path:{}", urlForLog(Url), FilePath);

    Outcome outcome;
    const auto finish = [this](Outcome result) {
        if (FinishFunc) FinishFunc(result);
        return result;
    };

    // A failure here shows up when the file cannot be created.
    (void)makeFolders(dirName(FilePath), 0777);

    CurlHandle curl = newCurlHandle();
    if (!curl) return finish(std::unexpected(Error("cannot start an HTTP client")));
    char details[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    StallWatch stall(StallTime);
    stall.setStop(ShouldStop);
    transfer.curl = curl.get();
    transfer.path = &FilePath;
    curl_easy_setopt(curl.get(), CURLOPT_URL, Url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, details);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);

    const auto failure = [&](CURLcode res) {
        if (stall.stopped(res))
            return stopRequested() ? stoppedError() : Error(std::string(kAbandoned));
        return stall.fired(res) ? Error::serverSilent(StallTime.count())
                                : Error(curlErrorText(res, details));
    };

    // The total: whatever the HEAD answer announced, whatever its status.
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    stall.arm(curl.get());
    if (const CURLcode res = curl_easy_perform(curl.get()); res != CURLE_OK) {
        return finish(std::unexpected(failure(res)));
    }
    curl_off_t total = -1;
    if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) != CURLE_OK) {
        total = -1;
    }

    transfer.fd = ::open(FilePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (transfer.fd < 0) {
        Error error = Error::fromErrno("open", FilePath, errno);
        log::error(error.text());
        return finish(std::unexpected(std::move(error)));
    }

    detail::EndSignal end;
    std::thread reporter;
    try {
        reporter = std::thread([this, &end, total] { downloadPercent(end, total); });
    } catch (const std::system_error& e) {
        outcome = std::unexpected(Error(std::string("start progress reporter: ") + e.what()));
    }

    if (reporter.joinable()) {
        end.waitStarted();
        details[0] = '\0';
        curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
        stall.arm(curl.get());
        const CURLcode res = curl_easy_perform(curl.get());
        long code = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
        if (transfer.statusRejected || (res == CURLE_OK && code != 200)) {
            outcome = std::unexpected(statusError(transfer, code));
        } else if (transfer.writeError) {
            outcome = std::unexpected(*transfer.writeError);
        } else if (res != CURLE_OK) {
            outcome = std::unexpected(failure(res));
        }
        // The reporter may still be polling: signal it and wait, so that its last report
        // comes after the transfer and before FinishFunc.
        end.send();
        reporter.join();
    }

    if (::close(transfer.fd) != 0 && outcome) {
        outcome = std::unexpected(Error::fromErrno("close", FilePath, errno));
    }
    curl.reset();
    return finish(std::move(outcome));
}

void Downloader::downloadPercent(detail::EndSignal& end, std::int64_t total) const {
    const int fd = ::open(FilePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        end.markStarted();
        return;
    }
    bool first = true;
    for (;;) {
        const bool ended = end.arrived();
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            log::error(Error::fromErrno("stat", FilePath, errno).text());
            break;
        }
        // The first measure is taken before the transfer starts: let it start now.
        if (std::exchange(first, false)) end.markStarted();
        if (ProgressFunc) ProgressFunc(st.st_size == 0 ? 1 : st.st_size, total);
        if (ended) break;
        end.waitFor(kReportInterval);
    }
    if (first) end.markStarted();
    ::close(fd);
}

}  // namespace veltro
