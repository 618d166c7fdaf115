/*
 * Starts the game by one of two routes, chosen by the file name of its path. On Linux a Windows
 * program becomes a child process of the configured command; any other path goes to the system's
 * opener. Neither the child's exit status nor its end is reported to the caller, only a failure to
 * start it.
 */
#include "main/game_program.h"

#include <array>

#include "main/open_uri.h"
#include "util/clean_path.h"

#if defined(__linux__)
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>
#include <vector>

#include "addons/game_paths.h"
#include "main/settings.h"
#include "util/word_list.h"

extern char** environ;
#endif

namespace veltro {

bool isWindowsGameProgram([[maybe_unused]] std::string_view path) {
#if defined(__linux__)
    constexpr std::array<std::string_view, 3> names = {"Wow.exe", "WowClassic.exe",
                                                       "World of Warcraft.exe"};
    // The last part of the path must match exactly, case included: /g/Wow.exe does, /g/wow.exe
    // does not.
    const std::string name = baseName(path);
    for (std::string_view n : names)
        if (name == n) return true;
#endif
    return false;
}

#if defined(__linux__)
namespace {

// Runs `words` with the game folder as working directory and reaps it when it ends.
std::expected<void, Error> spawnIn(const std::vector<std::string>& words,
                                   const std::string& folder) {
    // Borrows the strings of `words`, which must stay unchanged until the spawn returns. The
    // closing null ends the list.
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // The spawn returns its error number instead of setting `errno`.
    if (rc != 0)
        return std::unexpected(Error("exec: \"" + words.front() + "\": " + std::strerror(rc)));
    // A child that has ended stays a zombie until it is waited for; a detached thread does that
    // without holding up the caller.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return {};
}

}  // namespace
#endif

std::string gameLauncherFailureText(const Error& error) {
    return "无法启动游戏。游戏的启动程序由设置 VELTRO_GAME_COMMAND 指定（默认 wine），"
           "请检查它已安装或改用其他启动程序，详见 README。\n" +
           error.text();
}

std::expected<void, Error> startGameProgram(const std::string& exe) {
#if defined(__linux__)
    if (isWindowsGameProgram(exe)) {
        auto words = splitWords(gameCommand());
        if (!words) return std::unexpected(Error("VELTRO_GAME_COMMAND: " + words.error().text()));
        // `spawnIn` takes the first word as the program, so there must be one.
        if (words->empty()) return std::unexpected(Error("VELTRO_GAME_COMMAND names no command"));
        // Added after the splitting, so blanks in the path don't divide it: `wine` and /g/World of
        // Warcraft.exe make two words.
        words->push_back(exe);
        return spawnIn(*words, gameFolderOf(exe));
    }
#endif
    // The game application is a path the program keeps itself: opened as it is.
    return openURI(exe);
}

}  // namespace veltro
