/*
 * Checks the two ways of giving faults: a single flag of the form endpoint:settings, and a JSON
 * object that replaces the whole table. Results are compared as JSON text, which comes out with
 * sorted keys whatever order the settings were given in.
 */
#include "catalogue/http/faults.h"

#include <gtest/gtest.h>

namespace veltro::catalogue {
namespace {

TEST(Faults, ParsesTheFlagForm) {
    struct Case {
        const char* name;
        const char* flag;
        const char* endpoint;  // nullptr: refused
        const char* json;
    };
    // Settings are separated by commas, but those after "message=" belong to the message. A bare
    // word such as nonjson or cut switches its setting on.
    const Case cases[] = {
        {"status", "app/login:status=500", "app/login", R"({"status":500})"},
        {"all settings", "files:status=404,nonjson,delay=250,cut,code=3", "files",
         R"({"code":3,"cutShort":true,"delayMs":250,"nonJson":true,"status":404})"},
        {"message keeps commas", "adv/get_by_name:code=1,message=a, b", "adv/get_by_name",
         R"({"code":1,"message":"a, b"})"},
        {"rate of one archive", "files/Foo.zip:rate=1048576", "files/Foo.zip",
         R"({"bytesPerSecond":1048576})"},
        {"negative rate", "files:rate=-1", nullptr, ""},
        {"no endpoint", ":status=500", nullptr, ""},
        {"unknown setting", "app/login:teapot", nullptr, ""},
        {"status not a number", "app/login:status=x", nullptr, ""},
        {"status out of range", "app/login:status=1000", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parseFaultFlag(c.flag);
        // A null endpoint marks a flag that must be refused; there is then no fault to compare.
        ASSERT_EQ(parsed.has_value(), c.endpoint != nullptr);
        if (!parsed) continue;
        EXPECT_EQ(parsed->first, c.endpoint);
        EXPECT_EQ(faultToJson(parsed->second).dump(), c.json);
    }
}

TEST(Faults, TableIsReplacedWholeAndRefusesBadEntries) {
    FaultTable table;
    Fault fault;
    fault.status = 500;
    // This entry is missing from the JSON below, so it must be gone after replace() rather than
    // merged with the new one.
    table.set("files", fault);
    ASSERT_TRUE(table.replace(nlohmann::json::parse(R"({"app/login": {"nonJson": true}})")));
    EXPECT_FALSE(table.find("files"));
    ASSERT_TRUE(table.find("app/login"));
    EXPECT_TRUE(table.find("app/login")->nonJson);

    // A bad entry leaves the table as it was.
    EXPECT_FALSE(table.replace(nlohmann::json::parse(R"({"files": {"status": "500"}})")));
    EXPECT_EQ(table.toJson().dump(), R"({"app/login":{"nonJson":true}})");
    table.clear();
    EXPECT_EQ(table.toJson().dump(), "{}");
}

}  // namespace
}  // namespace veltro::catalogue
