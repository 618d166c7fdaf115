/*
 * Reads HTTP addresses into memory or a file through libcurl, with a new handle for each transfer.
 * get, download and downloadText first ask the gate whether the host is closed, then let perform
 * run the transfer with onHeader and onBody as its callbacks, and pass the answer to closeOnLimit
 * before they judge its status. get follows redirects itself, one perform per hop, while the two
 * downloads leave that to curl. getShared wraps get and keeps its results by URL under a mutex. A
 * limit met by one call stops later calls to that host through the gate they share.
 */
#include "catalogue/sources/source_fetcher.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

#include "util/curl_handle.h"
#include "util/decimal.h"
#include "util/logger.h"
#include "util/unique_fd.h"
#include "util/write_all.h"

namespace veltro::catalogue::sources {
namespace {

constexpr int kMaxRedirects = 5;
// A limit that names no time still ends this sync's questions to that host for a while.
constexpr std::chrono::seconds kDefaultWait{60};

// Frees the whole list from its head, so a HeaderList must hold the first node.
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Adds one header line; curl copies the text, so `line` may be a temporary. On false the list is
// unchanged and still owned, because a failed curl_slist_append frees nothing.
bool append(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    // For a list that is not empty, `grown` is the same head as before. Without the release above,
    // reset would free the list it has just stored.
    list.reset(grown);
    return true;
}

// The headers of the latest answer that the caller looks at.
struct AnswerHeaders {
    // The four values stay as text and are empty when the answer lacked the header; rateLimitOf
    // parses the numbers.
    std::string etag;
    std::string remaining;
    std::string reset;
    std::string retryAfter;
};

// Header names are case-insensitive in HTTP and HTTP/2 sends them in lower case, so "ETag" and
// "etag" must match. Only A to Z are folded, whatever the locale.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The result points into `text`; onHeader copies it into a string, since curl's buffer lasts only
// for the callback.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Called by curl once per header line, with data that has no terminating zero. Each path returns
// the full length, because any other number makes curl abort the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& headers = *static_cast<AnswerHeaders*>(user);
    const std::string_view line(data, size * count);
    // Each answer of a redirect chain starts again with its status line.
    if (line.starts_with("HTTP/")) {
        // Without this reset, an ETag or limit header sent with a redirect would be taken for one
        // of the final answer.
        headers = {};
        return size * count;
    }
    const std::size_t colon = line.find(':');
    // The blank line that ends the headers has no colon and leaves here.
    if (colon == std::string_view::npos) return size * count;
    const std::string_view name = line.substr(0, colon);
    const std::string value(trimmed(line.substr(colon + 1)));
    if (sameName(name, "etag")) headers.etag = value;
    if (sameName(name, "x-ratelimit-remaining")) headers.remaining = value;
    if (sameName(name, "x-ratelimit-reset")) headers.reset = value;
    if (sameName(name, "retry-after")) headers.retryAfter = value;
    return size * count;
}

// Where the body goes: memory or a file, only a 200's body when `onlyOk`.
struct BodySink {
    // Set by perform, so that onBody can ask for the status of the transfer in progress.
    CURL* curl = nullptr;
    // The body goes here when set, otherwise to `fd`; the caller sets one of the two and keeps it
    // alive until perform returns.
    std::string* memory = nullptr;
    int fd = -1;
    std::uint64_t limit = 0;
    std::uint64_t written = 0;
    bool onlyOk = false;
    // These flags and `writeErrno` record why onBody stopped, since curl itself reports just a
    // failed write.
    bool overflowed = false;
    bool rejected = false;
    int writeErrno = 0;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<BodySink*>(user);
    const std::size_t length = size * count;
    if (sink.onlyOk) {
        long code = 0;
        curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &code);
        if (code != 200) {
            // Returning 0 aborts the transfer, so an error page never reaches the file or string.
            // perform does not treat this stop as a failure, and the caller still gets the status.
            sink.rejected = true;
            return 0;
        }
    }
    // `written` never exceeds `limit`, so the subtraction cannot wrap, while adding the two sizes
    // could. With limit 10 and 8 written, a block of 3 is refused whole (3 > 2) and a block of 2
    // still fits.
    if (length > sink.limit - sink.written) {
        sink.overflowed = true;
        return 0;
    }
    if (sink.memory != nullptr) {
        sink.memory->append(data, length);
    } else if (!writeAll(sink.fd, std::string_view(data, length))) {
        // Saved at once, before curl's own clean-up can change errno.
        sink.writeErrno = errno;
        return 0;
    }
    sink.written += length;
    return length;
}

struct Performed {
    long status = 0;
    AnswerHeaders headers;
    std::string redirectUrl;  // where a redirect not followed points
    std::string finalUrl;
};

enum class Follow { No, Yes };

// Whole seconds in UTC, for the log and error texts.
std::string formatTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", fmt::gmtime(seconds));
}

}  // namespace

std::string defaultUserAgent() { return "veltro-catalogue/" VELTRO_VERSION; }

namespace {

// One transfer; the reason of a failed one, without the "GET <url>: " before it.
std::expected<Performed, std::string> perform(const FetchSettings& settings, const std::string& url,
                                              std::string_view accept,
                                              const std::optional<std::string>& ifNoneMatch,
                                              Follow follow, BodySink& sink) {
    const CurlHandle handle = newCurlHandle();
    if (!handle) return std::unexpected(std::string("cannot create an HTTP client"));
    CURL* curl = handle.get();
    // Must be set before the transfer starts, as onBody reads the status through it.
    sink.curl = curl;

    // curl keeps a pointer to this list and does not copy it, so it has to live until
    // curl_easy_perform returns. The same holds for `errorDetail`, `answerHeaders` and `sink`.
    HeaderList headers;
    bool built = append(headers, "Accept: " + std::string(accept));
    built = built && append(headers, "Connection: close");
    // Asking for GitHub's media type is what marks a request as one for its API; other requests go
    // without the version header.
    if (accept == kGitHubJson) built = built && append(headers, "X-GitHub-Api-Version: 2022-11-28");
    if (ifNoneMatch && !ifNoneMatch->empty()) {
        built = built && append(headers, "If-None-Match: " + *ifNoneMatch);
    }
    if (!built) return std::unexpected(std::string("cannot build the request headers"));

    AnswerHeaders answerHeaders;
    StallWatch stall(settings.stallTime);
    char errorDetail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.userAgent.c_str());
    // Bearer through curl's own authentication: curl hands it to the first host only, so a
    // redirect to an asset's storage never carries the token.
    if (settings.token && !settings.token->empty() && hostOf(url) == settings.tokenHost) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BEARER));
        curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, settings.token->c_str());
    }
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // No limit on the total time, so a large archive on a slow line may take as long as it needs;
    // the stall watch ends a transfer that goes silent.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
    stall.arm(curl);
    // Lets curl refuse a body whose announced length is over the limit. onBody still counts the
    // bytes, for answers that announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow == Follow::Yes ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    // Keeps curl to web addresses, so neither an address nor a redirect can make it open another
    // scheme such as file:.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // Keeps curl from using signals for its timeouts, which would not be sound in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorDetail);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answerHeaders);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(curl);
    Performed out;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    out.headers = std::move(answerHeaders);
    // A rejected body also ends with a curl error, but the status and headers had arrived by then,
    // so it goes on as an answer.
    if (code != CURLE_OK && !sink.rejected) {
        // The specific causes are tested before curl's own text: a stop by onBody would otherwise
        // read as a plain write error and hide the size limit or the errno.
        if (sink.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
            return std::unexpected(fmt::format("the answer is larger than {} bytes", sink.limit));
        }
        if (stall.fired(code)) {
            return std::unexpected(Error::serverSilent(settings.stallTime.count()).text());
        }
        if (sink.writeErrno != 0) {
            return std::unexpected(fmt::format("cannot write the file: {}",
                                               std::generic_category().message(sink.writeErrno)));
        }
        return std::unexpected(curlErrorText(code, errorDetail));
    }
    // Both addresses belong to the handle, so they are copied before it is freed on return. curl
    // gives a redirect address only when it did not follow the redirect itself.
    char* redirect = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
        out.redirectUrl = redirect;
    }
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        out.finalUrl = effective;
    }
    return out;
}

// Closes the host when the answer is a rate limit, and says until when.
std::optional<std::chrono::system_clock::time_point> rateLimitOf(const Performed& answer,
                                                                 HostGate& gate) {
    // Only works out the time; closeOnLimit does the closing. Other statuses are never read as a
    // limit, even with the quota at 0, since the last allowed request also answers 200 with
    // nothing remaining.
    if (answer.status != 403 && answer.status != 429) return std::nullopt;
    const auto now = gate.now();
    // Retry-After comes first and counts from the gate's clock: "30" closes the host for 30
    // seconds from now. Text that gives no number falls through to the checks below.
    if (const auto seconds = parseDecimal(answer.headers.retryAfter); seconds && *seconds >= 0) {
        return now + std::chrono::seconds(*seconds);
    }
    if (answer.headers.remaining == "0") {
        // The reset header is a point in time in Unix seconds, not a duration, so it is not added
        // to `now`.
        if (const auto reset = parseDecimal(answer.headers.reset); reset && *reset > 0) {
            return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(*reset));
        }
        return now + kDefaultWait;
    }
    // GitHub words a secondary limit as 403/429 with Retry-After, which is handled above;
    // a 429 without any hint is still a limit.
    if (answer.status == 429) return now + kDefaultWait;
    // A 403 with neither hint is an ordinary refusal: the host stays open and the caller sees the
    // status.
    return std::nullopt;
}

Error closedError(std::string_view url, std::string_view host,
                  std::chrono::system_clock::time_point until) {
    return Error(fmt::format("GET {}: {} is rate limited until {}", url, host, formatTime(until)));
}

// The error for a rate limit answer, after closing its host (logged when it was open).
std::optional<Error> closeOnLimit(const Performed& answer, std::string_view url,
                                  const std::string& askedUrl, HostGate& gate) {
    const auto until = rateLimitOf(answer, gate);
    if (!until) return std::nullopt;
    // The host closed is the one that answered, which after a redirect may differ from the host in
    // `url`. The error still names `url`, the address the caller knows.
    const std::string host = hostOf(askedUrl);
    if (gate.close(host, *until)) {
        log::info("{} is rate limited until {}: not asking it again before then", host,
                  formatTime(*until));
    }
    return closedError(url, host, *until);
}

}  // namespace

std::expected<FetchAnswer, Error> SourceFetcher::get(const FetchRequest& request) {
    FetchAnswer answer;
    std::string url = request.url;
    bool permanent = true;
    for (int hop = 0;; ++hop) {
        const std::string host = hostOf(url);
        // Asked again on each hop, since a redirect can lead to another host that is already
        // closed.
        if (const auto until = m_gate.closedUntil(host)) {
            return std::unexpected(closedError(request.url, host, *until));
        }
        // Drops the page a redirect may have carried, so the body returned is the last hop's
        // alone. The size limit also starts afresh, with a new sink.
        answer.body.clear();
        BodySink sink;
        sink.memory = &answer.body;
        sink.limit = m_settings.maxAnswerBytes;
        // curl does not follow here, so each hop's status can be seen. perform compares the host
        // with the token's anew every time, and the token is left out once a hop leaves that host.
        auto performed =
            perform(m_settings, url, request.accept, request.ifNoneMatch, Follow::No, sink);
        if (!performed) {
            return std::unexpected(
                Error(fmt::format("GET {}: {}", request.url, performed.error())));
        }
        if (auto limited = closeOnLimit(*performed, request.url, url, m_gate)) {
            return std::unexpected(std::move(*limited));
        }
        const long status = performed->status;
        const bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        // A redirect status without a target is returned as an ordinary answer.
        if (redirect && !performed->redirectUrl.empty()) {
            if (hop + 1 >= kMaxRedirects) {
                return std::unexpected(Error(
                    fmt::format("GET {}: more than {} redirects", request.url, kMaxRedirects)));
            }
            // Only a chain of permanent moves says where the source lives now.
            permanent = permanent && (status == 301 || status == 308);
            url = performed->redirectUrl;
            if (permanent) answer.movedTo = url;
            continue;
        }
        // Undoes an address noted earlier in a mixed chain: 301 to B, then 302 to C sets movedTo
        // to B on the first hop, and B must not be stored as the new home.
        if (!permanent) answer.movedTo.reset();
        answer.status = status;
        answer.etag = std::move(performed->headers.etag);
        return answer;
    }
}

std::expected<FetchAnswer, Error> SourceFetcher::getShared(const FetchRequest& request) {
    // Held during the request too, so callers arriving together wait for the first one's answer
    // and do not ask again.
    std::lock_guard lock(m_sharedMutex);
    // The URL alone is the key; `accept` plays no part in finding a kept answer.
    auto kept = m_shared.find(request.url);
    // A kept 304 holds no body: it serves only callers with the tag it was asked with.
    const bool keptNotModified = kept != m_shared.end() && kept->second &&
                                 kept->second->status == 304 &&
                                 request.ifNoneMatch != kept->second->etag;
    if (kept == m_shared.end() || keptNotModified) {
        // The first caller's tag may spare the whole list; a later caller without it asks
        // for the list itself.
        auto answer = get(
            {request.url, request.accept, keptNotModified ? std::nullopt : request.ifNoneMatch});
        // Stores the tag that was asked with, whatever the 304 itself carried, because the check
        // above compares later callers with it. Say the first caller sends "a" and gets 304:
        // another with "a" is served from here, one with "b" or none fetches the list, which then
        // replaces the 304.
        if (answer && answer->status == 304) answer->etag = request.ifNoneMatch.value_or("");
        // Errors are stored as well, so after one failure the other sources of that list fail with
        // the same text and no new request.
        kept = m_shared.insert_or_assign(request.url, std::move(answer)).first;
    }
    if (!kept->second) return std::unexpected(kept->second.error());
    const FetchAnswer& answer = *kept->second;
    if (answer.status == 304) return answer;
    // Once the full list is kept, a caller whose tag matches gets a 304 made here, without the
    // body, just as the server would have answered it.
    if (answer.status == 200 && !answer.etag.empty() && request.ifNoneMatch == answer.etag) {
        return FetchAnswer{304, {}, answer.etag, answer.movedTo};
    }
    return answer;
}

std::expected<void, Error> SourceFetcher::download(std::string_view url, const std::string& path,
                                                   std::uint64_t maxBytes) {
    const std::string askedUrl(url);
    const std::string host = hostOf(askedUrl);
    if (const auto until = m_gate.closedUntil(host)) {
        return std::unexpected(closedError(url, host, *until));
    }
    // Opened only after the gate check, so a closed host leaves an existing file untouched. From
    // here on the file is emptied, and a later failure does not remove it.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", path, errno));
    BodySink sink;
    sink.fd = fd.get();
    sink.limit = maxBytes;
    sink.onlyOk = true;
    auto performed = perform(m_settings, askedUrl, kOctetStream, std::nullopt, Follow::Yes, sink);
    if (!performed)
        return std::unexpected(Error(fmt::format("GET {}: {}", url, performed.error())));
    // curl followed the redirects, so the limit belongs to the final address: a limited storage
    // host is closed, not the host first asked. This comes before the status test, which would
    // report a bare 403 or 429 and leave the gate open.
    if (auto limited = closeOnLimit(*performed, url, performed->finalUrl, m_gate)) {
        return std::unexpected(std::move(*limited));
    }
    if (performed->status != 200) {
        return std::unexpected(Error(fmt::format("GET {}: status {}", url, performed->status)));
    }
    // Success is reported only once the bytes are flushed to disk, so a late write error still
    // fails the download.
    if (::fsync(fd.get()) != 0) return std::unexpected(Error::fromErrno("fsync", path, errno));
    return {};
}

std::expected<std::string, Error> SourceFetcher::downloadText(std::string_view url,
                                                              std::size_t maxBytes) {
    const std::string askedUrl(url);
    const std::string host = hostOf(askedUrl);
    if (const auto until = m_gate.closedUntil(host)) {
        return std::unexpected(closedError(url, host, *until));
    }
    std::string body;
    BodySink sink;
    sink.memory = &body;
    sink.limit = maxBytes;
    // As in download, a body that is not a 200's is dropped, so an error page can never be
    // returned as the file's text.
    sink.onlyOk = true;
    auto performed = perform(m_settings, askedUrl, kOctetStream, std::nullopt, Follow::Yes, sink);
    if (!performed)
        return std::unexpected(Error(fmt::format("GET {}: {}", url, performed.error())));
    if (auto limited = closeOnLimit(*performed, url, performed->finalUrl, m_gate)) {
        return std::unexpected(std::move(*limited));
    }
    if (performed->status != 200) {
        return std::unexpected(Error(fmt::format("GET {}: status {}", url, performed->status)));
    }
    return body;
}

}  // namespace veltro::catalogue::sources
