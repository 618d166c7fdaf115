/*
 * Performs one blocking HTTP exchange through a curl handle made for that request.
 * sendServiceRequest builds the header list and the form body, points the handle at objects in its
 * own frame and runs the transfer, during which appendBody fills the answer. When the transfer
 * fails, the sink's flag and the stall watch are asked before curl's own code, so that the error
 * names the real cause. The sink, the headers, the body and the error buffer must outlive
 * curl_easy_perform, because curl holds pointers to them.
 */
#include "service/http_client.h"

#include <curl/curl.h>

#include <memory>

#include "util/curl_handle.h"
#include "util/url_for_log.h"

namespace veltro {
namespace {

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The body read so far and the most it may grow to.
struct BodySink {
    std::string* body = nullptr;
    std::size_t limit = 0;
    bool overflowed = false;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto& sink = *static_cast<BodySink*>(target);
    const std::size_t length = size * count;
    // The body starts empty and stays within the limit, so the subtraction cannot wrap, whereas
    // adding the two sizes might. With a limit of 10 and 8 bytes held, a block of 2 is taken and
    // one of 3 ends the transfer.
    if (length > sink.limit - sink.body->size()) {
        // curl reports no more than a write error for the short count; the flag keeps the cause
        // for the error text.
        sink.overflowed = true;
        return 0;  // curl ends the transfer with a write error
    }
    sink.body->append(data, length);
    return length;
}

// Appends one header line; the list is left as it was when that fails.
bool appendHeader(std::unique_ptr<curl_slist, HeaderListDeleter>& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();  // the list grew in place or, when it was empty, starts at `grown`
    // The release has to come first: a reset while the old head was still owned would free the
    // very nodes that `grown` points to.
    list.reset(grown);
    return true;
}

std::string_view methodName(HttpMethod method) {
    return method == HttpMethod::Get ? "GET" : "POST";
}

}  // namespace

std::expected<HttpAnswer, Error> sendServiceRequest(const ServiceRequest& request,
                                                    const ServiceLimits& limits) {
    const CurlHandle handle = newCurlHandle();
    if (!handle) {
        return std::unexpected(Error::pathError(methodName(request.method),
                                                withoutUserPart(request.url),
                                                "cannot create an HTTP client"));
    }
    CURL* curl = handle.get();

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    // After the first failed append, `built` stays false and the later appends are skipped, so a
    // single check below covers them all.
    bool built = appendHeader(headers, "Connection: close");
    const std::string body = encodeForm(request.form);
    if (request.method == HttpMethod::Post) {
        built = built && appendHeader(headers, "Content-Type: application/x-www-form-urlencoded");
        // No "Expect: 100-continue" round trip for long bodies.
        built = built && appendHeader(headers, "Expect:");
    }
    if (request.authorization) {
        built = built && appendHeader(headers, "Authorization: " + *request.authorization);
    }
    if (!built) {
        return std::unexpected(Error::pathError(methodName(request.method),
                                                withoutUserPart(request.url),
                                                "cannot build the request headers"));
    }

    HttpAnswer answer;
    BodySink sink{&answer.body, limits.maxAnswerBytes};
    StallWatch stall(limits.stallTime);
    char errorDetail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == HttpMethod::Post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // CURLOPT_POSTFIELDS keeps the pointer without copying, so `body` must stay unchanged
        // until the transfer ends. An empty form gives a POST with a body of length 0.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookie engine on, store empty
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // also ignores the *_proxy variables
    // Zero means no cap on the total time; a transfer that stops moving is left to the stall
    // watch.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
    stall.arm(curl);
    // Refuses an announced length beyond the limit before any of the body is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(limits.maxAnswerBytes));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The write callback receives decoded bytes, so the check in appendBody also stops a small
    // compressed answer that expands beyond the limit.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can decode
    // Without this, curl may use SIGALRM to time out name look-ups, which does not go well with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorDetail);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    if (const CURLcode code = curl_easy_perform(curl); code != CURLE_OK) {
        std::string reason;
        // The limit can trip in two ways: the sink's flag for bytes received, curl's own code for
        // a length announced up front.
        if (sink.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
            reason = Error::answerTooLarge(limits.maxAnswerBytes).text();
        } else if (stall.fired(code)) {
            reason = Error::serverSilent(limits.stallTime.count()).text();
        } else {
            reason = curlErrorText(code, errorDetail);
        }
        return std::unexpected(
            Error::pathError(methodName(request.method), withoutUserPart(request.url), reason));
    }
    // A 404 or 500 gets here too, since curl counts a completed transfer as a success. After
    // redirects this is the status of the last answer.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

}  // namespace veltro
