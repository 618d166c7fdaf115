#include "catalogue/s3/sigv4.h"

#include <gtest/gtest.h>

namespace veltro::catalogue::s3 {
namespace {

// The credentials, bucket and time of AWS's published Signature Version 4 examples for S3.
const Credentials kExample{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
const Scope kScope{"us-east-1", "s3"};
constexpr const char* kHost = "examplebucket.s3.amazonaws.com";
// 2013-05-24T00:00:00Z
const auto kWhen = std::chrono::system_clock::from_time_t(1369353600);

TEST(SigV4, SignsTheHeaderExamplesToThePublishedSignatures) {
    struct Case {
        const char* name;
        SigningRequest request;
        const char* signedHeaders;
        const char* signature;
    };
    const std::string putBody = "Welcome to Amazon S3.";
    const Case cases[] = {
        {"GET object, first 10 bytes",
         {"GET", kHost, "/test.txt", {}, {{"Range", "bytes=0-9"}}, std::string(kEmptySha256)},
         "host;range;x-amz-content-sha256;x-amz-date",
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"PUT object, '$' in the key, a Date header and a storage class",
         {"PUT",
          kHost,
          "/test$file.text",
          {},
          {{"Date", "Fri, 24 May 2013 00:00:00 GMT"},
           {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
          sha256Hex(putBody)},
         "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class",
         "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
        {"GET bucket lifecycle, a parameter without a value",
         {"GET", kHost, "/", {{"lifecycle", ""}}, {}, std::string(kEmptySha256)},
         "host;x-amz-content-sha256;x-amz-date",
         "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
        {"list objects, parameters sorted",
         {"GET", kHost, "/", {{"prefix", "J"}, {"max-keys", "2"}}, {}, std::string(kEmptySha256)},
         "host;x-amz-content-sha256;x-amz-date",
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Signature got = signHeaders(c.request, kExample, kScope, kWhen);
        EXPECT_EQ(got.amzDate, "20130524T000000Z");
        EXPECT_EQ(got.signedHeaders, c.signedHeaders);
        EXPECT_EQ(got.signature, c.signature);
        EXPECT_EQ(got.authorization,
                  std::string("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/"
                              "s3/aws4_request,SignedHeaders=") +
                      c.signedHeaders + ",Signature=" + c.signature);
    }
}

TEST(SigV4, BuildsThePublishedCanonicalRequestForTheRangeExample) {
    const SigningRequest request{
        "GET", kHost, "/test.txt", {}, {{"Range", "bytes=0-9"}}, std::string(kEmptySha256)};
    const Signature got = signHeaders(request, kExample, kScope, kWhen);
    EXPECT_EQ(got.canonicalRequest,
              "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
              "x-amz-content-sha256:"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
              "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(got.stringToSign,
              "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
              "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
}

TEST(SigV4, PresignsThePublishedExample) {
    const SigningRequest request{"GET", kHost, "/test.txt", {}, {}, std::string(kEmptySha256)};
    const Presigned got = presignQuery(request, kExample, kScope, kWhen, std::chrono::hours(24));
    EXPECT_EQ(got.query,
              "X-Amz-Algorithm=AWS4-HMAC-SHA256"
              "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
              "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
              "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
    EXPECT_EQ(sha256Hex(got.parts.canonicalRequest),
              "3bfa292879f6447bbcda7001decf97f4a54dc650c8942174ae0a9121cf58ad04");
    EXPECT_TRUE(got.parts.canonicalRequest.ends_with("\nhost\nUNSIGNED-PAYLOAD"));
}

TEST(SigV4, EncodesLikeS3) {
    struct Case {
        const char* name;
        const char* text;
        Slash slash;
        const char* encoded;
    };
    const Case cases[] = {
        {"unreserved bytes stay", "AZaz09-._~", Slash::Encode, "AZaz09-._~"},
        {"a space is %20, never +", "a b", Slash::Encode, "a%20b"},
        {"slash in a query value", "a/b", Slash::Encode, "a%2Fb"},
        {"slash in a path", "/a/b", Slash::Keep, "/a/b"},
        {"reserved bytes", "$&+,:;=?@", Slash::Keep, "%24%26%2B%2C%3A%3B%3D%3F%40"},
        {"UTF-8 bytes, upper-case hex", "\xe4\xb8\xad", Slash::Keep, "%E4%B8%AD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uriEncode(c.text, c.slash), c.encoded);
    }
}

TEST(SigV4, FoldsBlanksInHeaderValues) {
    SigningRequest request{
        "GET", kHost, "/k", {}, {{"X-Amz-Meta-Note", "  a   b  "}}, std::string(kEmptySha256)};
    const Signature got = signHeaders(request, kExample, kScope, kWhen);
    EXPECT_NE(got.canonicalRequest.find("\nx-amz-meta-note:a b\n"), std::string::npos)
        << got.canonicalRequest;
}

}  // namespace
}  // namespace veltro::catalogue::s3
