#include "main/instance_name.h"

#include <gtest/gtest.h>

#include <string>

namespace veltro {
namespace {

TEST(WindowInstance, OnePerUserAndHomeInTheRuntimeFolderElseInTheDataFolder) {
    struct Case {
        const char* name;
        const char* home;
        const char* runtime;
        const char* data;
        std::string folder;
        bool named;  // the name carries the user and the home
    };
    const std::string longData = "/" + std::string(100, 'd');
    const Case cases[] = {
        {"runtime folder", "/home/p", "/run/user/1000", "/home/p/.local/share/veltro",
         "/run/user/1000", true},
        {"no runtime folder", "/home/p", "", "/home/p/.local/share/veltro",
         "/home/p/.local/share/veltro", false},
        {"relative runtime folder", "/home/p", "run", "/home/p/.local/share/veltro",
         "/home/p/.local/share/veltro", false},
        {"no folder at all", "", "", "", "/tmp", true},
        {"a socket path too long", "/home/p", "", longData.c_str(), "/tmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowInstance instance = windowInstance(1000, c.home, c.runtime, c.data);
        EXPECT_EQ(instance.folder, c.folder);
        EXPECT_EQ(instance.name.starts_with("veltro-1000-"), c.named) << instance.name;
        if (!c.named) {
            EXPECT_EQ(instance.name, "window");
        }
    }
    // The same home, written otherwise, is the same window; another home or user is not.
    const auto name = [](unsigned user, const char* home) {
        return windowInstance(user, home, "/run/user/1000", "").name;
    };
    EXPECT_EQ(name(1000, "/home/p"), name(1000, "/home//p/"));
    EXPECT_NE(name(1000, "/home/p"), name(1000, "/home/q"));
    EXPECT_NE(name(1000, "/home/p"), name(1001, "/home/p"));
}

}  // namespace
}  // namespace veltro
