/*
 * Talks to an S3 object store over curl. The put, get, head and remove methods each describe their
 * request in a Call and hand it to Shared::perform, which signs it, runs the transfer on a pooled
 * handle and returns an Answer. Curl's callbacks fill that Answer while the transfer runs. perform
 * reports only transfers that broke down, so each method judges the HTTP status itself. presignGet
 * signs an address without sending anything.
 */
#include "catalogue/s3/object_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <vector>

#include "catalogue/s3/sigv4.h"
#include "util/curl_handle.h"
#include "util/unique_fd.h"

namespace veltro::catalogue::s3 {

namespace {

// A transfer that moves no byte for this long is ended.
constexpr auto kStallLimit = std::chrono::seconds(30);
// Caps the handles kept for reuse, not the transfers under way: twenty calls at once use twenty
// handles, and sixteen of them are kept afterwards.
constexpr std::size_t kIdleHandles = 16;
// Enough of an error answer to read its code and message.
constexpr std::size_t kErrorBodyLimit = 16 * 1024;
// 604800 seconds, the same bound as in redirectLifetime, so a lifetime from there passes the check
// in presignGet.
constexpr std::chrono::seconds kLongestPresign{7 * 24 * 3600};

// A request goes to base + pathStart + "/" + key. The host is kept apart from the base because the
// signature covers it and the sent Host header has to match it exactly.
struct Endpoint {
    std::string base;       // "http://127.0.0.1:4568"
    std::string host;       // the Host header, signed
    std::string pathStart;  // "/BUCKET" for path-style addressing, "" for virtual-host style
};

// Chooses between path-style and virtual-host addressing. A configured endpoint gets path style,
// so the bucket needs no DNS name of its own. Everything after "://" is taken as the host, so the
// endpoint must have a scheme and no path or trailing '/'.
Endpoint endpointFor(const Settings& settings, const Location& location) {
    if (!settings.endpoint.empty()) {
        std::string host = settings.endpoint.substr(settings.endpoint.find("://") + 3);
        // curl leaves a default port out of its own Host header; ours is the one signed.
        if (settings.endpoint.starts_with("http://") && host.ends_with(":80"))
            host.resize(host.size() - 3);
        if (settings.endpoint.starts_with("https://") && host.ends_with(":443"))
            host.resize(host.size() - 4);
        return {settings.endpoint, host, "/" + location.bucket};
    }
    // Amazon's wildcard certificate covers one label before "s3", so a bucket such as "my.files"
    // would fail the TLS name check as a host name. It goes into the path instead.
    if (location.bucket.find('.') != std::string::npos) {
        const std::string host = "s3." + settings.region + ".amazonaws.com";
        return {"https://" + host, host, "/" + location.bucket};
    }
    const std::string host = location.bucket + ".s3." + settings.region + ".amazonaws.com";
    return {"https://" + host, host, ""};
}

// A plain text search, enough for the flat error answers it is used on. It gives an empty string
// when either mark is missing, as happens when the answer was cut at kErrorBodyLimit.
std::string between(std::string_view text, std::string_view open, std::string_view close) {
    const auto start = text.find(open);
    if (start == std::string_view::npos) return {};
    const auto end = text.find(close, start + open.size());
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(start + open.size(), end - start - open.size()));
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

// The whole text must be a number. The "*" that Content-Range uses for an unknown total, an empty
// text and an overflow all give nullopt.
std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// One request and what came back.
struct Call {
    std::string method;
    std::string name;
    std::vector<Field> query;
    std::vector<Field> headers;
    // The default is the digest of an empty body, which suits GET, HEAD and DELETE. A PUT replaces
    // it, because the signature covers the digest.
    std::string payloadSha256 = std::string(kEmptySha256);
    // Borrowed, not owned: the caller keeps it open until perform returns. A negative value means
    // the body is in uploadBytes.
    int uploadFd = -1;  // PUT: the body, read from here
    std::int64_t uploadSize = 0;
    std::string_view uploadBytes;  // PUT: the body, when it is in memory
    // Also borrowed. With no sink, the body of any answer is gathered in errorBody.
    const Sink* sink = nullptr;
};

Call callOf(std::string method, std::string_view name) {
    Call call;
    call.method = std::move(method);
    call.name = std::string(name);
    return call;
}

struct Answer {
    long status = 0;
    std::string etag;
    std::optional<std::int64_t> contentLength;
    std::optional<std::int64_t> rangeTotal;  // from Content-Range
    std::string errorBody;
    // Counts the bytes the sink accepted, which get() compares with Content-Length.
    std::int64_t delivered = 0;
    bool sinkStopped = false;
};

// What the callbacks share during one transfer. It lives on the stack of perform, so curl must not
// hold its address after that returns.
struct Transfer {
    Answer answer;
    const Call* call = nullptr;
    CURL* handle = nullptr;
    std::int64_t uploaded = 0;
    int readErrno = 0;
};

// Curl passes one header line at a time, not NUL-terminated. A return value other than the full
// size would abort the transfer, so lines of no interest are still reported as taken.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // Each answer of the exchange (a 100 Continue first, say) starts its headers anew.
        transfer.answer.etag.clear();
        transfer.answer.contentLength.reset();
        transfer.answer.rangeTotal.reset();
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    const std::string name = lowerAscii(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 1));
    if (name == "etag") {
        // Only white space is trimmed, so the quotes around an ETag stay part of the value.
        transfer.answer.etag = value;
    } else if (name == "content-length") {
        transfer.answer.contentLength = number(value);
    } else if (name == "content-range") {
        // "bytes FIRST-LAST/TOTAL"
        const auto slash = value.rfind('/');
        if (slash != std::string::npos)
            transfer.answer.rangeTotal = number(value.substr(slash + 1));
    }
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view piece(data, size * count);
    long status = 0;
    // The status line comes before the body, so the code is known here and an error page never
    // reaches the sink as if it were the object.
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 || transfer.call->sink == nullptr) {
        auto& body = transfer.answer.errorBody;
        // Keeps what fits: with 16000 of 16384 bytes held, a piece of 1000 adds 384. The inner min
        // stops the unsigned subtraction from wrapping. The piece is reported as wholly taken so
        // the transfer can finish.
        body.append(piece.substr(
            0, std::min(piece.size(), kErrorBodyLimit - std::min(body.size(), kErrorBodyLimit))));
        return piece.size();
    }
    if (!(*transfer.call->sink)(piece)) {
        transfer.answer.sinkStopped = true;
        // Taking fewer bytes than offered makes curl fail with a write error; sinkStopped lets
        // perform name the real cause.
        return 0;
    }
    transfer.answer.delivered += static_cast<std::int64_t>(piece.size());
    return piece.size();
}

// Supplies the upload body. Returning 0 tells curl that the body has ended, both at the end of the
// bytes in memory and at the end of the file.
std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t room = size * count;
    if (transfer.call->uploadFd < 0) {
        const auto rest =
            transfer.call->uploadBytes.substr(static_cast<std::size_t>(transfer.uploaded));
        const std::size_t n = std::min(room, rest.size());
        std::copy_n(rest.data(), n, buffer);
        transfer.uploaded += static_cast<std::int64_t>(n);
        return n;
    }
    for (;;) {
        const ssize_t n = ::read(transfer.call->uploadFd, buffer, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved at once, since errno may change before perform reports it.
            transfer.readErrno = errno;
            return CURL_READFUNC_ABORT;
        }
        transfer.uploaded += n;
        return static_cast<std::size_t>(n);
    }
}

}  // namespace

// The settings, location and endpoint are set by the constructor and only read afterwards, so
// calls use them without a lock. The mutex guards `idle` alone and is not held during a transfer.
struct ObjectClient::Shared {
    Settings settings;
    Location location;
    Endpoint endpoint;
    std::mutex mutex;
    std::vector<CurlHandle> idle;

    // Takes the handle returned last, whose connection is the most likely to be still open. A new
    // handle is made outside the lock, and perform checks it for null.
    CurlHandle take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CurlHandle handle = std::move(idle.back());
                idle.pop_back();
                return handle;
            }
        }
        return newCurlHandle();
    }

    void give(CurlHandle handle) {
        // Options go; the connection stays open for the next call.
        curl_easy_reset(handle.get());
        std::lock_guard lock(mutex);
        if (idle.size() < kIdleHandles) idle.push_back(std::move(handle));
    }

    // Left unencoded: perform and presignGet encode it when they build the URL.
    std::string path(std::string_view name) const {
        return endpoint.pathStart + "/" + location.key(name);
    }

    std::string describe(std::string_view name) const {
        return "s3://" + location.bucket + "/" + location.key(name);
    }

    Error failure(const Call& call, const Answer& answer) const {
        std::string text = "files: " + call.method + " " + describe(call.name) +
                           ": the store answered " + std::to_string(answer.status);
        const std::string code = between(answer.errorBody, "<Code>", "</Code>");
        const std::string message = between(answer.errorBody, "<Message>", "</Message>");
        if (!code.empty()) text += " " + code;
        if (!message.empty()) text += " (" + message + ")";
        // One line, whatever the store wrote.
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        return Error(text);
    }

    // Runs one request to its end on the calling thread. Any HTTP status, 404 and 500 included, is
    // returned as an Answer; an Error means the transfer itself did not complete.
    std::expected<Answer, Error> perform(const Call& call) {
        CurlHandle handle = take();
        if (!handle) return std::unexpected(Error("files: cannot make a transfer handle"));
        CURL* curl = handle.get();
        // Host, path, query, headers and payload digest must be the same here as in what is sent
        // below, or the store rejects the signature.
        SigningRequest request{call.method, endpoint.host, path(call.name),
                               call.query,  call.headers,  call.payloadSha256};
        const Signature signature =
            signHeaders(request, settings.credentials, Scope{settings.region, "s3"},
                        std::chrono::system_clock::now());
        std::string url = endpoint.base + uriEncode(request.path, Slash::Keep);
        if (!call.query.empty()) {
            std::string query;
            for (const auto& field : call.query) {
                if (!query.empty()) query += '&';
                query += uriEncode(field.name, Slash::Encode) + "=" +
                         uriEncode(field.value, Slash::Encode);
            }
            url += "?" + query;
        }
        // Curl keeps a pointer to this list and does not copy it, so it is freed only after the
        // transfer.
        curl_slist* headers = nullptr;
        const auto add = [&headers](const std::string& line) {
            headers = curl_slist_append(headers, line.c_str());
        };
        // Given explicitly so that the name sent is the signed one, not the one curl would derive
        // from the URL.
        add("Host: " + endpoint.host);
        add("x-amz-date: " + signature.amzDate);
        add("x-amz-content-sha256: " + call.payloadSha256);
        add("Authorization: " + signature.authorization);
        for (const auto& field : call.headers) add(field.name + ": " + field.value);
        // No wait for a 100 Continue: the store answers a refused upload all the same.
        add("Expect:");
        // A header name with nothing after the colon makes curl leave out the one it adds by
        // default.
        add("Accept:");

        Transfer transfer;
        transfer.call = &call;
        transfer.handle = curl;
        char details[CURL_ERROR_SIZE] = {};
        StallWatch watch(kStallLimit);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, details);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps curl from using signals, which are unsuited to a process with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        // GET is curl's default and needs no branch. For a PUT the size becomes the
        // Content-Length; without it curl would send the body chunked.
        if (call.method == "PUT") {
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
            curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE,
                             static_cast<curl_off_t>(call.uploadSize));
        } else if (call.method == "HEAD") {
            // Without this curl would wait for the body that the answer's Content-Length announces
            // but a HEAD never delivers.
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else if (call.method == "DELETE") {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
        }
        watch.arm(curl);
        const CURLcode result = curl_easy_perform(curl);
        curl_slist_free_all(headers);
        // Read before the handle goes back to the pool, where another thread may take it at once.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.answer.status);
        give(std::move(handle));

        const std::string what = "files: " + call.method + " " + describe(call.name) + ": ";
        // The specific causes come first: a stopped sink, a failed read and a stall each end the
        // transfer with a curl error too, whose text would hide the reason.
        if (transfer.answer.sinkStopped)
            return std::unexpected(Error(what + "stopped by its reader"));
        if (transfer.readErrno != 0)
            return std::unexpected(
                Error(what + "reading the upload: " + std::strerror(transfer.readErrno)));
        if (watch.fired(result))
            return std::unexpected(Error(what + "the store sent nothing for " +
                                         std::to_string(kStallLimit.count()) + " s"));
        if (result != CURLE_OK)
            return std::unexpected(Error(what + curlErrorText(result, details)));
        return std::move(transfer.answer);
    }
};

ObjectClient::ObjectClient(Settings settings, Location location)
    : m_shared(std::make_shared<Shared>()) {
    // Worked out first, because the next two lines move its inputs away.
    m_shared->endpoint = endpointFor(settings, location);
    m_shared->settings = std::move(settings);
    m_shared->location = std::move(location);
}

const Location& ObjectClient::location() const { return m_shared->location; }

std::string ObjectClient::describe(std::string_view name) const { return m_shared->describe(name); }

// An empty `sha256` means the file is hashed here, which reads it once more before the upload. A
// digest passed in is used as given; the store refuses the upload if the bytes do not match it.
std::expected<ObjectInfo, Error> ObjectClient::putFile(std::string_view name,
                                                       const std::filesystem::path& file,
                                                       std::string_view sha256) const {
    std::string digest(sha256);
    if (digest.empty()) {
        auto read = fileSha256Hex(file);
        if (!read) return std::unexpected(read.error());
        digest = std::move(*read);
    }
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", file.string(), errno));
    struct stat info {};
    // Asked of the open descriptor, not the path, so the size and type belong to the very file
    // that is sent.
    if (::fstat(fd.get(), &info) != 0)
        return std::unexpected(Error::fromErrno("stat", file.string(), errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(Error::notRegularFile(file.string()));
    Call call = callOf("PUT", name);
    call.payloadSha256 = digest;
    // `fd` outlives the perform call below, which reads from this descriptor.
    call.uploadFd = fd.get();
    call.uploadSize = info.st_size;
    auto answer = m_shared->perform(call);
    if (!answer) return std::unexpected(answer.error());
    if (answer->status != 200) return std::unexpected(m_shared->failure(call, *answer));
    return ObjectInfo{info.st_size, answer->etag};
}

// The bytes are viewed and not copied, so they must stay unchanged until the call returns.
std::expected<ObjectInfo, Error> ObjectClient::putBytes(std::string_view name,
                                                        std::string_view bytes) const {
    Call call = callOf("PUT", name);
    call.payloadSha256 = sha256Hex(bytes);
    call.uploadBytes = bytes;
    call.uploadSize = static_cast<std::int64_t>(bytes.size());
    auto answer = m_shared->perform(call);
    if (!answer) return std::unexpected(answer.error());
    if (answer->status != 200) return std::unexpected(m_shared->failure(call, *answer));
    return ObjectInfo{static_cast<std::int64_t>(bytes.size()), answer->etag};
}

// The sink receives bytes as they arrive, so it may already have taken some when an error is
// returned. Both ends of a range are inclusive: 100 and 199 ask for 100 bytes, and without a last
// position the range runs to the end.
std::expected<GetResult, Error> ObjectClient::get(std::string_view name, const Sink& sink,
                                                  std::optional<ByteRange> range) const {
    Call call = callOf("GET", name);
    if (range) {
        std::string value = "bytes=" + std::to_string(range->first) + "-";
        if (range->last) value += std::to_string(*range->last);
        call.headers.push_back({"Range", value});
    }
    call.sink = &sink;
    auto answer = m_shared->perform(call);
    if (!answer) return std::unexpected(answer.error());
    // A store may ignore the range and answer 200 with the whole object; `partial` is then false,
    // and a caller that asked for a range has to look at it.
    if (answer->status != 200 && answer->status != 206)
        return std::unexpected(m_shared->failure(call, *answer));
    GetResult got;
    got.size = answer->delivered;
    got.partial = answer->status == 206;
    // For "bytes 0-99/1000" the size is 100 and the total 1000. A 206 without a readable total
    // gives -1.
    got.totalSize = got.partial ? answer->rangeTotal.value_or(-1) : answer->delivered;
    got.etag = answer->etag;
    if (answer->contentLength && *answer->contentLength != answer->delivered) {
        return std::unexpected(Error("files: GET " + describe(name) + ": the answer ended after " +
                                     std::to_string(answer->delivered) + " of " +
                                     std::to_string(*answer->contentLength) + " bytes"));
    }
    return got;
}

// Three outcomes: an error when the store could not be asked or answered oddly, nullopt when the
// object is not there, and otherwise its size and ETag. A missing Content-Length reads as size 0.
std::expected<std::optional<ObjectInfo>, Error> ObjectClient::head(std::string_view name) const {
    Call call = callOf("HEAD", name);
    auto answer = m_shared->perform(call);
    if (!answer) return std::unexpected(answer.error());
    if (answer->status == 404) return std::nullopt;
    if (answer->status != 200) return std::unexpected(m_shared->failure(call, *answer));
    return ObjectInfo{answer->contentLength.value_or(0), answer->etag};
}

std::expected<bool, Error> ObjectClient::exists(std::string_view name) const {
    auto info = head(name);
    if (!info) return std::unexpected(info.error());
    return info->has_value();
}

std::expected<void, Error> ObjectClient::remove(std::string_view name) const {
    Call call = callOf("DELETE", name);
    auto answer = m_shared->perform(call);
    if (!answer) return std::unexpected(answer.error());
    // An object already gone counts as removed, so the call can be repeated.
    if (answer->status != 204 && answer->status != 200 && answer->status != 404)
        return std::unexpected(m_shared->failure(call, *answer));
    return {};
}

// Computed locally, so an address is produced even for an object that does not exist. `now` is
// passed in and starts the period of validity.
std::expected<std::string, Error> ObjectClient::presignGet(
    std::string_view name, std::chrono::seconds validFor,
    std::chrono::system_clock::time_point now) const {
    if (validFor.count() < 1 || validFor > kLongestPresign) {
        return std::unexpected(Error("files: a presigned address lasts 1 s to 7 days, not " +
                                     std::to_string(validFor.count()) + " s"));
    }
    const auto& shared = *m_shared;
    // The payload is marked as unsigned, since a presigned address carries no digest of a body.
    const SigningRequest request{"GET", shared.endpoint.host,         shared.path(name), {},
                                 {},    std::string(kUnsignedPayload)};
    const Presigned presigned = presignQuery(request, shared.settings.credentials,
                                             Scope{shared.settings.region, "s3"}, now, validFor);
    return shared.endpoint.base + uriEncode(request.path, Slash::Keep) + "?" + presigned.query;
}

// Hashes in pieces of 65536 bytes, so memory use does not grow with the file. An empty file gives
// the digest of no bytes.
std::expected<std::string, Error> fileSha256Hex(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", file.string(), errno));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(Error("files: cannot start a SHA-256 digest"));
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Error::fromErrno("read", file.string(), errno));
        if (n == 0) break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest, &size);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // Each byte becomes two lower-case digits, high half first: 0xaf gives "af". SHA-256 sets
    // `size` to 32, so the result has 64 characters.
    for (unsigned int i = 0; i < size; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 0x0f];
    }
    return out;
}

}  // namespace veltro::catalogue::s3
