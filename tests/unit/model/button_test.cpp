/*
 * Checks the predefined buttons and the writing of button lists as JSON, compared as text so that
 * field order, spacing and escapes count.
 */
#include "model/button.h"

#include <vector>

#include <gtest/gtest.h>

namespace veltro {
namespace {

TEST(Button, PredefinedButtons) {
    EXPECT_EQ(Ok, (Button{"ok", "确定"}));
    EXPECT_EQ(Cancel, (Button{"cancel", "取消"}));
}

TEST(Button, ListAsCompactJson) {
    struct Case {
        const char* name;
        std::vector<Button> buttons;
        std::string json;
    };
    const Case cases[] = {
        {"no buttons give the empty text", {}, ""},
        {"notice", {Ok}, R"([{"id":"ok","text":"确定"}])"},
        {"question", {Ok, Cancel}, R"([{"id":"ok","text":"确定"},{"id":"cancel","text":"取消"}])"},
        {"list order kept",
         {Cancel, Ok},
         R"([{"id":"cancel","text":"取消"},{"id":"ok","text":"确定"}])"},
        {"quote and backslash escaped", {{"a\"b", "c\\d"}}, R"([{"id":"a\"b","text":"c\\d"}])"},
        {"control characters escaped",
         {{"x", std::string("\n\t\x01\x1f", 4)}},
         R"([{"id":"x","text":"\n\t\u0001\u001f"}])"},
        {"html characters and separators as they are",
         {{"<&>", "\u2028/"}},
         "[{\"id\":\"<&>\",\"text\":\"\u2028/\"}]"},
        {"invalid UTF-8 replaced",
         {{"x",
           "a\xff"
           "b\xe7\xa1"}},
         R"([{"id":"x","text":"a\ufffdb\ufffd\ufffd"}])"},
        {"empty fields", {{"", ""}}, R"([{"id":"","text":""}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buttonsJson(c.buttons), c.json);
    }
}

}  // namespace
}  // namespace veltro
