#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "service/child_process.h"

namespace veltro {

// Where a program of the catalogue service that this process starts for itself is looked
// for, and how long it is given.
struct PersonalCatalogueOptions {
    std::string serviceUrl;  // the client's catalogue base URL
    // Looked in first for the program; then each folder of PATH.
    std::string programFolder;
    std::string programName = "veltro-catalogue";
    std::string logFile;  // the child's standard output and error
    // How long the service has to answer its health check once started.
    std::chrono::milliseconds readyTime{5000};
    // How long a first look at the address waits for an answer.
    std::chrono::milliseconds probeTime{1000};
    bool enabled = true;  // VELTRO_PERSONAL_CATALOGUE=0 turns it off
};

enum class PersonalCatalogueState {
    Off,          // turned off
    NotLoopback,  // a community's address (anything not loopback) is never replaced
    Answering,    // something answers there already
    Started,      // started and healthy; `child` runs it
    NotStarted,   // nothing answers and it could not be started; `detail` says why
};

struct PersonalCatalogue {
    PersonalCatalogueState state = PersonalCatalogueState::Off;
    std::string detail;
    // Keep it for the program's lifetime: the service ends with the handle, and in any case
    // with this process (a death signal on Linux, and the pipe it is handed: the program is
    // run as `veltro-catalogue serve --personal --listen HOST:PORT --parent-pipe FD`, where FD
    // reads end-of-file once this process is gone).
    std::unique_ptr<ChildProcess> child;
};

// The options from the environment: the service URL the client uses, the folder of this
// program's executable, the log file "personal.log" in the catalogue service's data folder
// ($XDG_DATA_HOME/veltro-catalogue, ~/.local/share/veltro-catalogue; on macOS
// ~/Library/Application Support/Veltro Catalogue), and VELTRO_PERSONAL_CATALOGUE.
PersonalCatalogueOptions personalCatalogueOptions();

// When the service URL is a loopback address that nothing answers, starts the catalogue
// service there as this process's child and waits until its health check answers (at most
// readyTime). Blocks the calling thread while it waits; any thread may call it. Never
// fails: a service that cannot be started is reported, and the caller goes on as before.
PersonalCatalogue startPersonalCatalogue(const PersonalCatalogueOptions& options);

// The program to run: programFolder/programName when it is an executable file, else the
// first one on PATH; empty when there is none.
std::string findCatalogueProgram(const PersonalCatalogueOptions& options);

// The catalogue service's data folder (above), empty when no home folder is known.
std::string catalogueDataFolder();

}  // namespace veltro
