/*
 * Checks the game folder and the AddOns folder derived from the application's path, empty and bare
 * names included.
 */
#include <gtest/gtest.h>

#include "addons/game_paths.h"

namespace veltro {
namespace {

TEST(GamePaths, DeriveFromTheGameApplication) {
    struct Case {
        const char* name;
        const char* exe;
        const char* folder;
        const char* addons;
    };
    // A bare name gives the folder "." but an AddOns path without "./", the same relative path as
    // for no location.
    const Case cases[] = {
        {"no location chosen", "", "", "Interface/AddOns"},
        {"the application's folder", "/games/wow/_classic_/wow.app", "/games/wow/_classic_",
         "/games/wow/_classic_/Interface/AddOns"},
        {"a bare name lies in the working folder", "wow.app", ".", "Interface/AddOns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gameFolderOf(c.exe), c.folder);
        EXPECT_EQ(addonsDirOf(c.exe), c.addons);
    }
}

}  // namespace
}  // namespace veltro
