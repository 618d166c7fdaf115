/*
 * Checks the text steps that go into a service request: escaping and ordering form fields, joining
 * URL segments, choosing the base address, digesting the password, trimming fields and listing
 * addon names with versions. Most tests are tables of named rows, and SCOPED_TRACE puts the row's
 * name into a failure. The base address depends on an environment variable, so its test has a
 * fixture that restores the variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "saved_env.h"
#include "service/form_encoding.h"
#include "service/password_digest.h"
#include "service/request_fields.h"
#include "service/service_url.h"

namespace veltro {
namespace {

TEST(RequestBuilding, FormEscapeKeepsUnreservedBytesOnly) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // Escaping works on bytes, not characters, so 魔 becomes three escapes. The control row passes
    // its length of 3 explicitly, because a string built from the bare literal would stop at the
    // leading zero byte.
    const Case cases[] = {
        {"unreserved kept", "AZaz09-_.~", "AZaz09-_.~"},
        {"space as plus", "a b", "a+b"},
        {"plus and percent escaped", "+%", "%2B%25"},
        {"separators escaped", "&=/?#,", "%26%3D%2F%3F%23%2C"},
        {"UTF-8 bytes upper-case hex", "魔", "%E9%AD%94"},
        {"control and high bytes", std::string("\x00\n\xff", 3), "%00%0A%FF"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formEscape(c.in), c.out);
    }
}

TEST(RequestBuilding, FormFieldsInAscendingByteOrder) {
    struct Case {
        const char* name;
        FormFields fields;
        std::string body;
    };
    // Names are ordered by their raw bytes before escaping: B (0x42), a (0x61), b (0x62). The é
    // row proves it, since its first byte 0xC3 sorts after z (0x7A), while its escaped form starts
    // with % (0x25) and would come first. Equal names need a stable sort.
    const Case cases[] = {
        {"login fields", {{"userName", "u s"}, {"password", "abc"}}, "password=abc&userName=u+s"},
        {"upper case before lower case", {{"b", "1"}, {"B", "2"}, {"a", "3"}}, "B=2&a=3&b=1"},
        {"high bytes last", {{"\xc3\xa9", "1"}, {"z", "2"}}, "z=2&%C3%A9=1"},
        {"equal names keep their order", {{"n", "2"}, {"n", "1"}}, "n=2&n=1"},
        {"no fields", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeForm(c.fields), c.body);
    }
}

TEST(RequestBuilding, EndpointUrlJoinsSegments) {
    EXPECT_EQ(endpointUrl("http://h:1/", {"app", "addons", "get_module_list"}),
              "http://h:1/app/addons/get_module_list");
    // A path in the base address is kept, and the segments are added after it with no slash at the
    // end.
    EXPECT_EQ(endpointUrl("http://h:1/base/", {"update", "check", "PC-mac"}),
              "http://h:1/base/update/check/PC-mac");
    EXPECT_EQ(endpointUrl("http://h:1/", {"app", "login"}), "http://h:1/app/login");
}

class ServiceUrlSetting : public ::testing::Test {
  private:
    // The test sets and unsets the address; the run's own value comes back afterwards.
    test::SavedEnv m_saved{"VELTRO_SERVICE_URL"};
};

TEST_F(ServiceUrlSetting, EnvironmentOverridesTheDefault) {
    unsetenv("VELTRO_SERVICE_URL");
    EXPECT_EQ(serviceBaseUrl(), VELTRO_DEFAULT_SERVICE_URL);
    // A variable that is set but empty counts as unset and gives the default.
    setenv("VELTRO_SERVICE_URL", "", 1);
    EXPECT_EQ(serviceBaseUrl(), VELTRO_DEFAULT_SERVICE_URL);
    setenv("VELTRO_SERVICE_URL", "http://example.test:9/api/", 1);
    EXPECT_EQ(serviceBaseUrl(), "http://example.test:9/api/");
    // The missing final slash is added, which gives the form of base address that the endpointUrl
    // cases start from.
    setenv("VELTRO_SERVICE_URL", "http://example.test:9", 1);
    EXPECT_EQ(serviceBaseUrl(), "http://example.test:9/");
}

TEST(RequestBuilding, PasswordDigestIs32LowerCaseHexDigits) {
    struct Case {
        const char* name;
        std::string password;
        std::string digest;
    };
    // These are MD5 digests of the password's UTF-8 bytes, so even an empty password gives 32
    // digits.
    const Case cases[] = {
        {"empty password", "", "d47674ac2c7e54972b55dccb0338e717"},
        {"ASCII", "password", "5f933566e6a228758725650790720349"},
        {"UTF-8 bytes", "密码", "a8105204604a0b11e916f3879aae3b0b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(passwordDigest(c.password), c.digest);
    }
}

TEST(RequestBuilding, TrimmedFieldsAreNeverEmpty) {
    struct Case {
        const char* name;
        std::string in;
        std::optional<std::string> out;
    };
    // Trimming also removes the ideographic space U+3000 and the no-break space U+00A0. A field
    // with nothing left becomes nullopt, so a caller can tell it from a usable value.
    const Case cases[] = {
        {"plain id", "12", "12"},
        {"recommended", "-1", "-1"},
        {"spaces around", " \t12\n", "12"},
        {"unicode spaces around", "\u3000魔兽\u00a0", "魔兽"},
        {"inner space kept", " a b ", "a b"},
        {"spaces only", "   ", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimmedRequestField(c.in), c.out);
    }
}

TEST(RequestBuilding, CheckListNames) {
    // No version is set on this record, and the expected text shows it as 0.
    TocInfo fooBar;
    fooBar.Name = "Foo-Bar";
    TocInfo baz;
    baz.Name = "Baz";
    baz.Ferrule_Version = 5;
    TocInfo comma;
    comma.Name = "A,b";
    comma.Ferrule_Version = -3;
    const TocInfo two[] = {fooBar, baz};
    const TocInfo one[] = {comma};
    EXPECT_EQ(checkListNames(two), "Foo-Bar-0,Baz-5");
    // The name goes in unchanged, comma included, and the minus of -3 follows the separating
    // hyphen, hence the double hyphen.
    EXPECT_EQ(checkListNames(one), "A,b--3");
    // An empty list gives no value at all, not an empty string.
    EXPECT_EQ(checkListNames({}), std::nullopt);
}

}  // namespace
}  // namespace veltro
