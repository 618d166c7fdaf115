/*
 * Renders the main page to one string and checks it by searching that text, without a parser or a
 * browser. One test covers the escaping of the caption; the other covers ids, the order of
 * fragments and the attributes of the html tag. The needles must therefore match the markup byte
 * for byte.
 */
#include "templates/layout_main.h"

#include <gtest/gtest.h>

#include <regex>

namespace veltro::templates {
namespace {

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    // The search resumes one byte after each hit, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1))
        ++n;
    return n;
}

TEST(MainUI, CaptionIsEscapedText) {
    const std::string html = MainUI("Veltro <b>&</b> \"x\" 'y'");
    EXPECT_EQ(count(html, "Veltro &lt;b&gt;&amp;&lt;/b&gt; &quot;x&quot; &#39;y&#39;"), 1u);
    EXPECT_EQ(count(html, "<b>"), 0u);
}

TEST(MainUI, FixedIdsOccurOnceAndTheLoginContentSitsInsideLogin) {
    const std::string html = MainUI("Veltro for 经典旧世var Beta 0.14.3");
    for (const char* id : {"addon_list", "addonsSize", "canUpdateSize", "categoryAddons",
                           "categoryList", "crtCat", "keywordSearch", "login", "checkUpdate",
                           "startGame", "btnLogin", "btnRegister", "password"}) {
        SCOPED_TRACE(id);
        // The closing quote is part of the needle, so "login" is not also counted in a longer id
        // that starts with it.
        EXPECT_EQ(count(html, std::string("id=\"") + id + "\""), 1u);
    }
    // The header's name span comes first; the dialog's field of the same id follows.
    EXPECT_EQ(count(html, "id=\"username\""), 2u);
    EXPECT_LT(html.find("id=\"username\" class=\"nickname\""),
              html.find("placeholder=\"请输入账号\""));
    const std::size_t login = html.find("<div id=\"login\"");
    EXPECT_LT(login, html.find("id=\"btnLogin\""));
    EXPECT_LT(html.find("id=\"btnRegister\""), html.find("function changeLoginUser"));

    std::smatch m;
    ASSERT_TRUE(std::regex_search(html, m, std::regex("<html ([^>]*)>")));
    EXPECT_EQ(m[1].str(),
              "window-frame=\"transparent\" window-resizeable=\"false\" "
              "window-icon=\"this://app/images/ic_logo.png\"");
}

}  // namespace
}  // namespace veltro::templates
