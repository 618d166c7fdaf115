/*
 * Checks, from tables of input and exact expected text, that urlForLog cuts the user part and
 * everything after the first ? or #, and that withoutUserPart cuts the user part alone.
 */
#include "util/url_for_log.h"

#include <gtest/gtest.h>

namespace veltro {
namespace {

TEST(UrlForLog, DropsTheUserPartAndTheQuery) {
    struct Case {
        const char* name;
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"a plain address stays", "http://127.0.0.1:8717/app/login",
         "http://127.0.0.1:8717/app/login"},
        {"a user and password go", "http://me:pw@host:1/x", "http://host:1/x"},
        {"an @ in the path stays", "http://host/a@b", "http://host/a@b"},
        {"a query becomes ?...", "http://host/f.zip?sig=s&expires=1", "http://host/f.zip?..."},
        {"a fragment too", "http://host/f#part", "http://host/f?..."},
        {"a user part before a query", "https://u:p@host?x", "https://host?..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(urlForLog(c.url), c.shown);
    }
}

TEST(WithoutUserPart, KeepsTheRestAsItIs) {
    EXPECT_EQ(withoutUserPart("http://me:pw@host:1/x?q=1#f"), "http://host:1/x?q=1#f");
    EXPECT_EQ(withoutUserPart("http://host/a@b?c@d"), "http://host/a@b?c@d");
    EXPECT_EQ(withoutUserPart("http://127.0.0.1:8717/"), "http://127.0.0.1:8717/");
}

}  // namespace
}  // namespace veltro
