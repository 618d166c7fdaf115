/*
 * Checks how the catalogue's JSON answers are decoded into records. A decoder returns a value
 * together with an optional error, so one bad field doesn't discard the others, and the tests
 * compare filled fields even where they expect an error. The addon list goes through the rules in
 * most detail; the update, advertisement, category and text answers then apply them to their own
 * fields. A body that isn't valid JSON leaves the list empty.
 */
#include "model/catalogue_decoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veltro {
namespace {

// Keys match whatever their case, and the last match wins. Null or a missing key leaves the zero
// value without an error, while a wrong type leaves it with an error that names the path, such as
// data[0].version.
TEST(CatalogueDecoding, AddonListFollowsTheDecodingRules) {
    struct Case {
        const char* name;
        const char* body;
        std::size_t count;
        std::int64_t firstVersion;
        // Shows that decoding went on to the second element after the first one failed.
        std::string secondName;
        std::optional<std::string> error;
    };
    // The form of the number decides, not its value: 3.0 and 1e2 are whole numbers but are refused
    // for the fraction and the exponent.
    const char* const kNotAnInteger =
        "cannot decode data[0].version: expected an integer of 64 "
        "bits, found a number with a fraction or an exponent";
    // The largest signed 64-bit integer ends in 807, so the same digits ending in 808 are too
    // wide. The negative limit does end in 808 and must still decode.
    const char* const kTooWide =
        "cannot decode data[0].version: the number does not fit in 64 bits";
    // Invalid bytes are repaired only inside strings, where ff and c3 give one U+FFFD each;
    // elsewhere they make the JSON invalid. A syntax error discards everything, so a list cut
    // short or followed by other text gives 0 elements although version 3 came before the fault.
    const Case cases[] = {
        {"plain list", R"({"code":0,"message":"","data":[{"version":3},{"name":"B"}]})", 2, 3, "B",
         std::nullopt},
        {"null data", R"({"code":0,"message":"","data":null})", 0, 0, "", std::nullopt},
        {"missing data", R"({"code":0,"message":""})", 0, 0, "", std::nullopt},
        {"version in quotes", R"({"code":0,"data":[{"version":"3","name":"A"},{"name":"B"}]})", 2,
         0, "B", "cannot decode data[0].version: expected an integer of 64 bits, found a string"},
        {"version with a fraction", R"({"data":[{"version":3.0},{"name":"B"}]})", 2, 0, "B",
         kNotAnInteger},
        {"version with an exponent", R"({"data":[{"version":1e2},{"name":"B"}]})", 2, 0, "B",
         kNotAnInteger},
        {"version a boolean", R"({"data":[{"version":true},{"name":"B"}]})", 2, 0, "B",
         "cannot decode data[0].version: expected an integer of 64 bits, found a boolean"},
        {"version beyond 64 bits", R"({"data":[{"version":9223372036854775808},{"name":"B"}]})", 2,
         0, "B", kTooWide},
        {"version beyond 64 unsigned bits",
         R"({"data":[{"version":18446744073709551616},{"name":"B"}]})", 2, 0, "B", kTooWide},
        {"version below 64 bits", R"({"data":[{"version":-9223372036854775809},{"name":"B"}]})", 2,
         0, "B", kTooWide},
        {"negative version", R"({"data":[{"version":-9223372036854775808}]})", 1, INT64_MIN, "",
         std::nullopt},
        {"keys in other case", R"({"CODE":0,"Data":[{"VERSION":7},{"NAME":"B"}]})", 2, 7, "B",
         std::nullopt},
        {"last matching key wins", R"({"data":[{"version":1,"Version":2}]})", 1, 2, "",
         std::nullopt},
        {"unknown keys ignored", R"({"data":[{"extra":{"x":[1]},"version":4}],"more":1})", 1, 4, "",
         std::nullopt},
        {"invalid UTF-8 in a string", "{\"data\":[{\"version\":1},{\"name\":\"a\xff\xc3\"}]}", 2, 1,
         "a\uFFFD\uFFFD", std::nullopt},
        {"invalid UTF-8 outside strings", "{\"data\":[]\xff}", 0, 0, "", "invalid JSON"},
        {"null element", R"({"data":[null,{"name":"B"}]})", 2, 0, "B", std::nullopt},
        {"data not a list", R"({"code":0,"data":{"name":"B"}})", 0, 0, "",
         "cannot decode data: expected an array, found an object"},
        {"malformed body", R"({"code":0,"data":[{"version":3}])", 0, 0, "", "invalid JSON"},
        {"trailing text", R"({"code":0,"data":[{"version":3}]} x)", 0, 0, "", "invalid JSON"},
        {"empty body", "", 0, 0, "", "invalid JSON"},
        {"HTML error page", "<html>500</html>", 0, 0, "", "invalid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeOnlineAddonListAnswer(c.body);
        // Has to end the test on a mismatch, because the lines below index the list by the
        // expected count.
        ASSERT_EQ(decoded.value.Data.size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(decoded.value.Data[0].Version, c.firstVersion);
        }
        if (c.count > 1) {
            EXPECT_EQ(decoded.value.Data[1].Name, c.secondName);
        }
        // Also ends the test on a mismatch; otherwise an absent error could be dereferenced below.
        ASSERT_EQ(decoded.error.has_value(), c.error.has_value());
        if (!c.error) continue;
        // A row gives the start of the text: the parser's details are the JSON library's.
        EXPECT_EQ(decoded.error->text().substr(0, c.error->size()), *c.error);
    }
}

TEST(CatalogueDecoding, AFieldThatFailsStaysZeroAndTheRestIsFilled) {
    // Two numeric fields, version and pv, hold strings. Only the first in the body's order is
    // reported, and the fields between and after them must still be filled.
    const auto decoded = decodeOnlineAddonListAnswer(
        R"({"code":1,"message":"m","data":[{"id":1,"topicId":2,"depand_id":3,"path":"p/a.zip",)"
        R"("interfaceVersion":11307,"author":"au","type":"t","version":"5","createTime":1700000000000,)"
        R"("name":"A","brief":"b","cover":"c","pv":"x","isNice":4}]})");
    ASSERT_TRUE(decoded.error.has_value());
    EXPECT_EQ(decoded.error->text(),
              "cannot decode data[0].version: expected an integer of 64 bits, found a string");
    EXPECT_EQ(decoded.value.Code, 1);
    EXPECT_EQ(decoded.value.Message, "m");
    ASSERT_EQ(decoded.value.Data.size(), 1u);
    const OnlineAddon& a = decoded.value.Data[0];
    EXPECT_EQ(a.Id, 1);
    EXPECT_EQ(a.TopicId, 2);
    EXPECT_EQ(a.DepandId, 3);
    EXPECT_EQ(a.Path, "p/a.zip");
    EXPECT_EQ(a.InterfaceVersion, 11307);
    EXPECT_EQ(a.Author, "au");
    EXPECT_EQ(a.Type, "t");
    // The body has 5 in quotes here; the text isn't converted, and the field keeps its zero.
    EXPECT_EQ(a.Version, 0);
    EXPECT_EQ(a.CreateTime, 1700000000000);
    EXPECT_EQ(a.Name, "A");
    EXPECT_EQ(a.Brief, "b");
    EXPECT_EQ(a.Cover, "c");
    EXPECT_EQ(a.Pv, 0);
    EXPECT_EQ(a.IsNice, 4);
}

TEST(CatalogueDecoding, ForceUpTakesOnlyEightBitIntegers) {
    struct Case {
        const char* name;
        const char* forceUp;
        std::int8_t value;
        bool failed;
    };
    // 128 and -129 lie one past the limits of a signed byte. They must fail and leave 0 instead of
    // wrapping, which would turn 128 into -128. Null gives 0 as well, but without an error.
    const Case cases[] = {
        {"one", "1", 1, false},
        {"largest", "127", 127, false},
        {"smallest", "-128", -128, false},
        {"too large", "128", 0, true},
        {"too small", "-129", 0, true},
        {"a fraction", "1.5", 0, true},
        {"in quotes", "\"1\"", 0, true},
        {"null", "null", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's text goes in as raw JSON, so the quoted case brings its own quotes. It sits
        // between two good fields, which shows that a failure disturbs neither the one before nor
        // the one after.
        const auto decoded =
            decodeUpdateAnswer(std::string(R"({"data":{"versionCode":1404,"forceUp":)") +
                               c.forceUp + R"(,"webUrl":"w"}})");
        EXPECT_EQ(decoded.value.Data.ForceUp, c.value);
        EXPECT_EQ(decoded.value.Data.VersionCode, 1404);
        EXPECT_EQ(decoded.value.Data.WebUrl, "w");
        EXPECT_EQ(decoded.error.has_value(), c.failed);
    }
}

TEST(CatalogueDecoding, UpdateRecordFieldsInOrder) {
    // The values in data all differ, so two fields swapped by the decoder would show.
    const auto decoded = decodeUpdateAnswer(
        R"({"code":0,"message":"","data":{"id":9,"versionCode":1404,"comment":"c","downloadUrl":"d",)"
        R"("versionName":"Beta 0.14.4","webUrl":"w","createTime":5,"forceUp":1}})");
    EXPECT_FALSE(decoded.error.has_value());
    const Update& u = decoded.value.Data;
    EXPECT_EQ(u.Id, 9);
    EXPECT_EQ(u.VersionCode, 1404);
    EXPECT_EQ(u.Comment, "c");
    EXPECT_EQ(u.DownloadUrl, "d");
    EXPECT_EQ(u.VersionName, "Beta 0.14.4");
    EXPECT_EQ(u.WebUrl, "w");
    EXPECT_EQ(u.CreateTime, 5);
    EXPECT_EQ(u.ForceUp, 1);
}

TEST(CatalogueDecoding, AdvertisementCodeIsTheFragmentInsideData) {
    struct Case {
        const char* name;
        const char* body;
        std::int64_t code;
        std::string fragment;
        bool failed;
    };
    // The key code occurs on two levels, a status number in the envelope and a text inside data,
    // and neither may be taken for the other whichever comes first. A failure on one level leaves
    // the other alone: a status in quotes is an error, yet the fragment x is still read.
    const Case cases[] = {
        {"envelope code and data code",
         R"({"code":0,"message":"","data":{"id":1,"code":"<a href='x'>ad</a>"}})", 0,
         "<a href='x'>ad</a>", false},
        {"data first", R"({"data":{"CODE":"<b>"},"code":2})", 2, "<b>", false},
        {"two envelope codes, the last wins", R"({"code":1,"Code":0,"data":{"code":"x"}})", 0, "x",
         false},
        {"two fragments, the last wins", R"({"code":0,"data":{"code":"first","Code":"second"}})", 0,
         "second", false},
        {"fragment a number", R"({"code":0,"data":{"code":5,"name":"n"}})", 0, "", true},
        {"status a string", R"({"code":"0","data":{"code":"x"}})", 0, "x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeAdvertisementAnswer(c.body);
        EXPECT_EQ(decoded.value.Code, c.code);
        EXPECT_EQ(decoded.value.Data.Code, c.fragment);
        EXPECT_EQ(decoded.error.has_value(), c.failed);
    }
}

TEST(CatalogueDecoding, CategoriesAndTextAnswers) {
    // The second category leaves out turn, detail and appName, which must not count as an error.
    const auto categories = decodeCategoryListAnswer(
        R"({"code":0,"data":[{"id":1,"turn":2,"detail":"d","name":"n","appName":"A","parent":0},)"
        R"({"id":5,"name":"child","parent":1}]})");
    EXPECT_FALSE(categories.error.has_value());
    ASSERT_EQ(categories.value.Data.size(), 2u);
    EXPECT_EQ(categories.value.Data[0].AppName, "A");
    EXPECT_EQ(categories.value.Data[0].Turn, 2);
    EXPECT_EQ(categories.value.Data[0].Detail, "d");
    EXPECT_EQ(categories.value.Data[1].Parent, 1);
    EXPECT_EQ(categories.value.Data[1].Name, "child");

    struct Case {
        const char* name;
        const char* body;
        std::string data;
        std::string message;
        bool failed;
    };
    // Null is accepted both for data and for the whole body and leaves the fields empty, while an
    // object or an array in those places is an error. A refusal decodes without an error: failed
    // covers the decoding only, and the server's no stays in the message.
    const Case cases[] = {
        {"token", R"({"code":0,"message":"","data":"tok"})", "tok", "", false},
        {"no data", R"({"code":0,"message":""})", "", "", false},
        {"refusal", R"({"code":1,"message":"密码错误","data":null})", "", "密码错误", false},
        {"data an object", R"({"code":0,"data":{}})", "", "", true},
        {"top-level array", R"([1])", "", "", true},
        {"top-level null", "null", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeTextAnswer(c.body);
        EXPECT_EQ(decoded.value.Data, c.data);
        EXPECT_EQ(decoded.value.Message, c.message);
        EXPECT_EQ(decoded.error.has_value(), c.failed);
    }
}

TEST(CatalogueDecoding, DeepNestingIsADecodingError) {
    // The 5000 nested arrays are well-formed JSON, so the error has to come from a depth limit and
    // not from the syntax. Without a limit, a recursive parser could run out of stack here.
    const std::string body = R"({"data":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
    const auto decoded = decodeOnlineAddonListAnswer(body);
    ASSERT_TRUE(decoded.error.has_value());
    // Compared whole, unlike the table of addon lists, where only the start of an error counts.
    EXPECT_EQ(decoded.error->text(), "invalid JSON: nested too deeply");
}

}  // namespace
}  // namespace veltro
