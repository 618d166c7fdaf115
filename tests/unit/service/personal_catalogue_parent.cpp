// A program that starts its personal catalogue and then waits on standard input, so that a
// test can kill it and see whether its child goes with it.
// usage: personal_catalogue_parent SERVICE_URL PROGRAM_FOLDER LOG_FILE
// Prints "STATE PID" (PID 0 when nothing was started).
#include <unistd.h>

#include <cstdio>

#include "service/personal_catalogue.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    veltro::PersonalCatalogueOptions options;
    options.serviceUrl = argv[1];
    options.programFolder = argv[2];
    options.logFile = argv[3];
    const veltro::PersonalCatalogue started = veltro::startPersonalCatalogue(options);
    std::printf("%d %d\n", static_cast<int>(started.state),
                started.child ? static_cast<int>(started.child->pid()) : 0);
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
