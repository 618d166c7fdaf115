#include "catalogue/s3/location.h"

#include <gtest/gtest.h>

namespace veltro::catalogue::s3 {
namespace {

TEST(S3Location, ParsesBucketAndPrefix) {
    struct Case {
        const char* name;
        const char* url;
        const char* bucket;
        const char* prefix;
    };
    // A slash right after the bucket means the same as none: both give an empty prefix, not one
    // holding an empty name.
    const Case cases[] = {
        {"bucket alone", "s3://veltro-files", "veltro-files", ""},
        {"bucket and a slash", "s3://veltro-files/", "veltro-files", ""},
        {"one-name prefix", "s3://veltro-files/catalogue", "veltro-files", "catalogue"},
        {"deeper prefix, trailing slash dropped", "s3://b12/community/files/", "b12",
         "community/files"},
        {"dots and digits in the bucket", "s3://files.example.org/x", "files.example.org", "x"},
        {"three characters", "s3://abc", "abc", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parseLocation(c.url);
        ASSERT_TRUE(got.has_value()) << got.error().text();
        EXPECT_EQ(got->bucket, c.bucket);
        EXPECT_EQ(got->prefix, c.prefix);
    }
}

TEST(S3Location, RefusesWhatIsNotABucketAndPrefix) {
    struct Case {
        const char* name;
        const char* url;
        const char* reason;
    };
    const Case cases[] = {
        {"another scheme", "file:/srv/files", "it does not start with s3://"},
        {"no bucket", "s3://", "a bucket name has 3 to 63 characters"},
        {"two characters", "s3://ab/x", "a bucket name has 3 to 63 characters"},
        {"64 characters", "s3://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "a bucket name has 3 to 63 characters"},
        {"upper case", "s3://Files", "a bucket name has only a-z, 0-9, '.' and '-'"},
        {"underscore", "s3://my_files", "a bucket name has only a-z, 0-9, '.' and '-'"},
        {"credentials in the address", "s3://key:secret@files",
         "a bucket name has only a-z, 0-9, '.' and '-'"},
        {"hyphen first", "s3://-files", "a bucket name starts and ends with a letter or digit"},
        {"dot last", "s3://files.", "a bucket name starts and ends with a letter or digit"},
        {"two dots", "s3://a..b", "a bucket name has no \"..\""},
        {"empty name in the prefix", "s3://files/a//b",
         "the prefix has an empty, \".\" or \"..\" name"},
        {"leading slash in the prefix", "s3://files//a",
         "the prefix has an empty, \".\" or \"..\" name"},
        {"parent in the prefix", "s3://files/a/../b",
         "the prefix has an empty, \".\" or \"..\" name"},
        {"control byte in the prefix", "s3://files/a\nb",
         "the prefix has a control character or '\\'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parseLocation(c.url);
        ASSERT_FALSE(got.has_value());
        // The whole address is repeated in front of the reason, so each row fixes the full message
        // and also which rule is reported.
        EXPECT_EQ(got.error().text(),
                  std::string("files: \"") + c.url + "\" is not s3://BUCKET[/PREFIX]: " + c.reason);
    }
}

TEST(S3Location, PutsNamesBelowThePrefix) {
    // With an empty prefix no slash is added; otherwise the key would be "/ab/abcd", which an
    // object store treats as a different name from "ab/abcd".
    EXPECT_EQ((Location{"b12", ""}).key("ab/abcd"), "ab/abcd");
    EXPECT_EQ((Location{"b12", "community/files"}).key("ab/abcd"), "community/files/ab/abcd");
}

}  // namespace
}  // namespace veltro::catalogue::s3
