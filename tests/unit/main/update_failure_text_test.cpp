/*
 * Checks the messages for a failed addon update and a failed game start, and how each combines its
 * own wording with the underlying error.
 */
#include "main/update_failure_text.h"

#include <gtest/gtest.h>

#include "addons/install_steps.h"
#include "main/game_program.h"

namespace veltro {
namespace {

TEST(UpdateAllFailureText, WordsTheStepThenTheDetailOnItsOwnLine) {
    struct Case {
        const char* name;
        UpdateStep step;
        std::string text;
    };
    const Error detail("GET http://c/files/a.zip: 500 Internal Server Error");
    // The same detail goes into each row to show where it is dropped: a bad addon name and a
    // failed extraction give a fixed text alone, while a refused link gives the detail alone.
    const Case cases[] = {
        {"a name that is no folder", UpdateStep::AddonName, std::string(kUnknownAddonName)},
        {"the catalogue's own refusal", UpdateStep::SignedLink, detail.text()},
        {"a location without a file name", UpdateStep::ArchiveName,
         "无法识别的下载地址\n" + detail.text()},
        {"a failed download", UpdateStep::Download, "下载失败\n" + detail.text()},
        {"a failed extraction", UpdateStep::Extraction, std::string(kUnzipFailed)},
        {"the stamp", UpdateStep::Stamp, "新版本已装好，但无法记录版本号\n" + detail.text()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updateAllFailureText({c.step, detail}), c.text);
    }
}

TEST(GameLauncherFailureText, NamesTheSettingThenTheReason) {
    const std::string text =
        gameLauncherFailureText(Error("exec: \"wine\": No such file or directory"));
    const auto lineEnd = text.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    // rfind from position 0 can match only at the start, so 0 means the line begins with this
    // text. The rest of the line is free except that it must name the variable.
    EXPECT_EQ(text.substr(0, lineEnd).rfind("无法启动游戏。", 0), 0u);
    EXPECT_NE(text.substr(0, lineEnd).find("VELTRO_GAME_COMMAND"), std::string::npos);
    EXPECT_EQ(text.substr(lineEnd + 1), "exec: \"wine\": No such file or directory");
}

}  // namespace
}  // namespace veltro
