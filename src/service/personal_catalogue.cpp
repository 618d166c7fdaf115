/*
 * Starts a catalogue service as a child process when the configured loopback address is silent.
 * personalCatalogueOptions gathers the settings, and startPersonalCatalogue goes through a chain
 * of checks (enabled, loopback, nothing answering, program found, log folder made), where a failed
 * check returns its own state and text. It then spawns the child and polls until the service is
 * healthy. Up to that point the handle is a local variable, so an early return destroys it and
 * ends the process with it.
 */
#include "service/personal_catalogue.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include "service/loopback_address.h"
#include "service/platform/executable_folder.h"
#include "service/service_probe.h"
#include "service/service_url.h"
#include "util/clean_path.h"
#include "util/logger.h"
#include "util/make_folders.h"

namespace veltro {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr std::chrono::milliseconds kReadyProbeTime{500};

// Callers cannot tell an unset variable from an empty one. The view points into the environment
// itself and holds only until that variable is changed.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

bool isExecutableFile(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

PersonalCatalogue outcome(PersonalCatalogueState state, std::string detail) {
    PersonalCatalogue out;
    out.state = state;
    out.detail = std::move(detail);
    return out;
}

}  // namespace

std::string catalogueDataFolder() {
#ifdef __APPLE__
    const std::string_view home = environment("HOME");
    if (home.empty()) return {};
    return joinPath(home, "Library/Application Support/Veltro Catalogue");
#else
    const std::string_view data = environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and the home
    // folder is used instead.
    if (!data.empty() && data.front() == '/') return joinPath(data, "veltro-catalogue");
    const std::string_view home = environment("HOME");
    if (home.empty()) return {};
    return joinPath(home, ".local/share/veltro-catalogue");
#endif
}

PersonalCatalogueOptions personalCatalogueOptions() {
    PersonalCatalogueOptions options;
    options.serviceUrl = serviceBaseUrl();
    options.programFolder = platform::executableFolder();
    // Without a data folder logFile stays empty, which startPersonalCatalogue turns into
    // NotStarted when it comes to need the log.
    if (const std::string data = catalogueDataFolder(); !data.empty()) {
        options.logFile = joinPath(data, "personal.log");
    }
    // Just the exact text "0" turns it off; unset, empty or "false" leaves it on.
    options.enabled = environment("VELTRO_PERSONAL_CATALOGUE") != "0";
    return options;
}

std::string findCatalogueProgram(const PersonalCatalogueOptions& options) {
    if (!options.programFolder.empty()) {
        const std::string beside = joinPath(options.programFolder, options.programName);
        if (isExecutableFile(beside)) return beside;
    }
    const std::string_view path = environment("PATH");
    std::size_t at = 0;
    // With "/usr/bin::tools:/opt/bin" the first and last entries are searched and the two between
    // are passed over. An empty PATH gives one empty entry and so no match.
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find(':', at), path.size());
        const std::string_view folder = path.substr(at, end - at);
        // An empty or relative entry would make the choice depend on the working folder.
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = joinPath(folder, options.programName);
            if (isExecutableFile(candidate)) return candidate;
        }
        at = end + 1;
    }
    return {};
}

PersonalCatalogue startPersonalCatalogue(const PersonalCatalogueOptions& options) {
    using State = PersonalCatalogueState;
    if (!options.enabled) return outcome(State::Off, "VELTRO_PERSONAL_CATALOGUE=0");
    const std::optional<std::string> listen = loopbackListenAddress(options.serviceUrl);
    if (!listen) return outcome(State::NotLoopback, options.serviceUrl + " is not on this machine");
    // Any result but Nothing, not just Healthy, means that the address is in use, so no second
    // service is started on it.
    if (probeService(options.serviceUrl, options.probeTime) != ServiceProbe::Nothing) {
        return outcome(State::Answering, options.serviceUrl + " answers");
    }
    const std::string program = findCatalogueProgram(options);
    if (program.empty()) {
        return outcome(State::NotStarted,
                       options.programName + " is neither beside this program nor on PATH");
    }
    if (options.logFile.empty()) return outcome(State::NotStarted, "no home folder for its log");
    // The folder has to be there before the start: ChildProcess::start creates the log file but
    // not the folder around it.
    if (auto made =
            makeFolders(std::filesystem::path(options.logFile).parent_path().string(), 0700);
        !made) {
        return outcome(State::NotStarted, made.error().text());
    }
    ChildCommand command;
    command.program = program;
    command.args = {"serve", "--personal", "--listen", *listen};
    command.logFile = options.logFile;
    // ChildProcess::start adds the number of the pipe's read end as the word after this option.
    command.pipeOption = "--parent-pipe";
    auto child = ChildProcess::start(command);
    if (!child) return outcome(State::NotStarted, child.error().text());

    // Polled: the service says nothing when it is ready but answers its health check.
    const auto deadline = std::chrono::steady_clock::now() + options.readyTime;
    while (true) {
        // Looked at before the probe, so that a child that exits early is reported with its exit
        // status at the next round instead of after the whole readyTime.
        if (const auto status = (*child)->waitStatus()) {
            return outcome(State::NotStarted, program + " ended at once (" +
                                                  describeWaitStatus(*status) + "); see " +
                                                  options.logFile);
        }
        // Here an answer alone is not enough; the service must be Healthy. The deadline is checked
        // after the probe, so even a readyTime of 0 gets one try.
        if (probeService(options.serviceUrl, kReadyProbeTime) == ServiceProbe::Healthy) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Ended with the handle: a service that never answered is not left behind.
            return outcome(State::NotStarted, program + " did not answer within " +
                                                  std::to_string(options.readyTime.count()) +
                                                  " ms; see " + options.logFile);
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    PersonalCatalogue out =
        outcome(State::Started, program + " serves " + *listen + ", log " + options.logFile);
    // From here on the caller's handle decides how long the service runs.
    out.child = std::move(*child);
    return out;
}

}  // namespace veltro
