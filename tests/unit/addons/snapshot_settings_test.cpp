/*
 * Checks how environment variables decide where user data lives and how long snapshots are kept.
 * Each test walks a table, sets the variables of the row and compares the result of a new call
 * with it, so the functions under test must read the environment on each call and not just once.
 */
#include "addons/snapshot_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "addons/user_data_folder.h"
#include "saved_env.h"

namespace veltro {
namespace {

// A null value unsets the variable, which the tables tell apart from setting it to an empty
// string.
void set(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST(UserDataFolder, FollowsTheBaseDirectoryRules) {
    const test::SavedEnv home("HOME"), data("XDG_DATA_HOME");
    struct Case {
        const char* home;
        const char* data;
        const char* folder;
    };
    // A relative XDG_DATA_HOME counts as unset, just as an empty one does, and a trailing slash is
    // not doubled. With neither variable set the folder is an empty string.
    const Case cases[] = {
        {"/home/p", nullptr, "/home/p/.local/share/veltro"},
        {"/home/p", "", "/home/p/.local/share/veltro"},
        {"/home/p", "/data", "/data/veltro"},
        {"/home/p", "relative/data", "/home/p/.local/share/veltro"},
        {nullptr, "/data/", "/data/veltro"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "-") + " " + (c.data ? c.data : "-"));
        set("HOME", c.home);
        set("XDG_DATA_HOME", c.data);
        EXPECT_EQ(userDataFolder(), c.folder);
        EXPECT_EQ(snapshotsFolder(), *c.folder ? std::string(c.folder) + "/snapshots" : "");
    }
}

TEST(RetentionSettings, WholeNumbersOverrideTheDefaults) {
    const test::SavedEnv keep("VELTRO_SNAPSHOT_KEEP"), days("VELTRO_SNAPSHOT_DAYS"),
        mb("VELTRO_SNAPSHOT_MAX_MB");
    struct Case {
        const char* value;
        bool taken;
    };
    const Case cases[] = {{"7", true},    {"0", true},  {"", false},  {"-1", false},
                          {"2.5", false}, {"x", false}, {" 7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (const char* name :
             {"VELTRO_SNAPSHOT_KEEP", "VELTRO_SNAPSHOT_DAYS", "VELTRO_SNAPSHOT_MAX_MB"})
            set(name, c.value);
        const RetentionLimits limits = retentionSettings();
        const RetentionLimits defaults;
        const std::uint64_t n = c.taken ? std::uint64_t(std::atoi(c.value)) : 0;
        EXPECT_EQ(limits.keepNewest, c.taken ? n : defaults.keepNewest);
        EXPECT_EQ(limits.keepYounger,
                  c.taken ? std::chrono::seconds(n * 86400) : defaults.keepYounger);
        // For "7" the limits become 7 snapshots, 7 * 86400 = 604800 seconds and 7 << 20 = 7340032
        // bytes.
        EXPECT_EQ(limits.maxBytes, c.taken ? n << 20 : defaults.maxBytes);
    }
}

}  // namespace
}  // namespace veltro
