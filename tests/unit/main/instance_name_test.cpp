/*
 * Checks that a window instance's folder depends on whether the runtime folder is usable, and that
 * its name changes with the user and the home but not with the way the home is written.
 */
#include "main/instance_name.h"

#include <gtest/gtest.h>

#include <string>

namespace veltro {
namespace {

TEST(WindowInstance, OnePerUserAndHomeInTheRuntimeFolderElseInTmp) {
    struct Case {
        const char* name;
        std::string runtime;
        std::string folder;
    };
    const Case cases[] = {
        {"runtime folder", "/run/user/1000", "/run/user/1000"},
        {"no runtime folder", "", "/tmp"},
        {"relative runtime folder", "run", "/tmp"},
        {"a runtime folder too long for a socket", "/" + std::string(80, 'r'), "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // User and home stay fixed while the runtime folder varies, so the prefix must hold
        // whether the folder is the runtime folder or /tmp.
        const WindowInstance instance = windowInstance(1000, "/home/p", c.runtime);
        EXPECT_EQ(instance.folder, c.folder);
        EXPECT_TRUE(instance.name.starts_with("veltro-1000-")) << instance.name;
    }
    // The same home, written otherwise, is the same window; another home or user is not.
    const auto name = [](unsigned user, const char* home) {
        return windowInstance(user, home, "/run/user/1000").name;
    };
    EXPECT_EQ(name(1000, "/home/p"), name(1000, "/home//p/"));
    EXPECT_NE(name(1000, "/home/p"), name(1000, "/home/q"));
    EXPECT_NE(name(1000, "/home/p"), name(1001, "/home/p"));
}

}  // namespace
}  // namespace veltro
