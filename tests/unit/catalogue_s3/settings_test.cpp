#include "catalogue/s3/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace veltro::catalogue::s3 {
namespace {

using Variables = std::map<std::string, std::string>;

std::expected<Settings, Error> read(const Variables& variables) {
    return settingsFromEnvironment([&variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    });
}

const Variables kKeys{{"AWS_ACCESS_KEY_ID", "AKIDEXAMPLE"},
                      {"AWS_SECRET_ACCESS_KEY", "very-secret-value"}};

Variables with(Variables more) {
    Variables all = kKeys;
    for (auto& [name, value] : more) all[name] = value;
    return all;
}

TEST(S3Settings, ReadsTheEnvironment) {
    struct Case {
        const char* name;
        Variables variables;
        const char* endpoint;
        const char* region;
    };
    const Case cases[] = {
        {"AWS in its default region", kKeys, "", "us-east-1"},
        {"a region", with({{"VELTRO_CATALOGUE_S3_REGION", "eu-central-1"}}), "", "eu-central-1"},
        {"a local server", with({{"VELTRO_CATALOGUE_S3_ENDPOINT", "http://127.0.0.1:9000"}}),
         "http://127.0.0.1:9000", "us-east-1"},
        {"a trailing slash is dropped",
         with({{"VELTRO_CATALOGUE_S3_ENDPOINT", "https://s3.example.org/"}}),
         "https://s3.example.org", "us-east-1"},
        {"an empty endpoint is AWS", with({{"VELTRO_CATALOGUE_S3_ENDPOINT", ""}}), "", "us-east-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = read(c.variables);
        ASSERT_TRUE(got.has_value()) << got.error().text();
        EXPECT_EQ(got->endpoint, c.endpoint);
        EXPECT_EQ(got->region, c.region);
        EXPECT_EQ(got->credentials.accessKeyId, "AKIDEXAMPLE");
        EXPECT_EQ(got->credentials.secretAccessKey, "very-secret-value");
    }
}

TEST(S3Settings, RefusesInOneLineWithoutTheSecret) {
    struct Case {
        const char* name;
        Variables variables;
        const char* error;
    };
    const Case cases[] = {
        {"no keys", {}, "files: an s3:// store needs AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY"},
        {"no secret",
         {{"AWS_ACCESS_KEY_ID", "AKIDEXAMPLE"}},
         "files: an s3:// store needs AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY"},
        {"another scheme", with({{"VELTRO_CATALOGUE_S3_ENDPOINT", "ftp://127.0.0.1:9000"}}),
         "files: VELTRO_CATALOGUE_S3_ENDPOINT \"ftp://127.0.0.1:9000\" is not "
         "http(s)://HOST[:PORT]"},
        {"a path", with({{"VELTRO_CATALOGUE_S3_ENDPOINT", "http://127.0.0.1:9000/files"}}),
         "files: VELTRO_CATALOGUE_S3_ENDPOINT \"http://127.0.0.1:9000/files\" is not "
         "http(s)://HOST[:PORT]"},
        {"no scheme", with({{"VELTRO_CATALOGUE_S3_ENDPOINT", "127.0.0.1:9000"}}),
         "files: VELTRO_CATALOGUE_S3_ENDPOINT \"127.0.0.1:9000\" is not http(s)://HOST[:PORT]"},
        {"a region with a slash", with({{"VELTRO_CATALOGUE_S3_REGION", "eu/1"}}),
         "files: VELTRO_CATALOGUE_S3_REGION \"eu/1\" is not a region name (a-z, 0-9, '-')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = read(c.variables);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text(), c.error);
        EXPECT_EQ(got.error().text().find("very-secret-value"), std::string::npos);
    }
}

}  // namespace
}  // namespace veltro::catalogue::s3
