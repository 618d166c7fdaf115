// Our signer beside libcurl's own (CURLOPT_AWS_SIGV4), an implementation written apart from
// ours: for the same live request both must sign alike. libcurl is not used to send the
// store's requests (it adds no x-amz-content-sha256 of its own and cannot presign), only
// here as a second opinion on a request both can sign.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <ctime>
#include <mutex>

#include "catalogue/s3/sigv4.h"
#include "loopback_server.h"

namespace veltro::catalogue::s3 {
namespace {

std::chrono::system_clock::time_point fromAmzDate(const std::string& text) {
    std::tm utc{};
    utc.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    utc.tm_mon = std::stoi(text.substr(4, 2)) - 1;
    utc.tm_mday = std::stoi(text.substr(6, 2));
    utc.tm_hour = std::stoi(text.substr(9, 2));
    utc.tm_min = std::stoi(text.substr(11, 2));
    utc.tm_sec = std::stoi(text.substr(13, 2));
    return std::chrono::system_clock::from_time_t(timegm(&utc));
}

TEST(SigV4, SignsALiveRequestAsLibcurlDoes) {
    test::LoopbackServer server;
    std::mutex mutex;
    std::string authorization;
    std::string date;
    server.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        authorization = req.get_header_value("Authorization");
        date = req.get_header_value("X-Amz-Date");
        res.set_content("ok", "text/plain");
    });
    server.start();

    const Credentials credentials{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"};
    CURL* curl = curl_easy_init();
    curl_slist* headers =
        curl_slist_append(nullptr, ("x-amz-content-sha256: " + std::string(kEmptySha256)).c_str());
    const std::string url = server.url("/veltro-files/ab/archive.zip");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, "aws:amz:eu-central-1:s3");
    curl_easy_setopt(curl, CURLOPT_USERNAME, credentials.accessKeyId.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, credentials.secretAccessKey.c_str());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    std::lock_guard lock(mutex);
    ASSERT_FALSE(date.empty());
    const SigningRequest request{"GET",
                                 "127.0.0.1:" + std::to_string(server.port()),
                                 "/veltro-files/ab/archive.zip",
                                 {},
                                 {},
                                 std::string(kEmptySha256)};
    const Signature ours =
        signHeaders(request, credentials, Scope{"eu-central-1", "s3"}, fromAmzDate(date));
    EXPECT_EQ(ours.amzDate, date);
    // libcurl separates the parts with ", ", S3's examples with ","; both are accepted.
    std::string theirs = authorization;
    for (auto at = theirs.find(", "); at != std::string::npos; at = theirs.find(", "))
        theirs.erase(at + 1, 1);
    EXPECT_EQ(ours.authorization, theirs);
}

}  // namespace
}  // namespace veltro::catalogue::s3
