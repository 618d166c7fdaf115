// A stand-in for `veltro-catalogue serve --personal`, for the tests of the client side of the
// personal catalogue: it serves /healthz on the --listen address until it is told to stop, its
// parent's pipe (--parent-pipe FD) reads end-of-file, or a signal ends it. It prints its
// arguments first, so a test can read from its log how it was started.
//
// FAKE_CATALOGUE_MODE picks a behaviour: "ignore-pipe" (only a signal ends it), "ignore-term"
// (SIGTERM is ignored, so only the pipe ends it), "exit" (exits 3 at once), "mute" (never
// listens).
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
    std::string line = "fake-catalogue:";
    std::string listen;
    int pipeFd = -1;
    for (int i = 1; i < argc; ++i) {
        line.append(" ").append(argv[i]);
        const std::string_view arg = argv[i];
        if (arg == "--listen" && i + 1 < argc) listen = argv[i + 1];
        if (arg == "--parent-pipe" && i + 1 < argc) pipeFd = std::atoi(argv[i + 1]);
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    const char* modeText = std::getenv("FAKE_CATALOGUE_MODE");
    const std::string_view mode = modeText != nullptr ? modeText : "";
    if (mode == "exit") return 3;
    if (mode == "ignore-term") ::signal(SIGTERM, SIG_IGN);
    if (mode == "mute") {
        while (true) ::pause();
    }
    const std::size_t colon = listen.rfind(':');
    if (argc < 3 || std::string_view(argv[1]) != "serve" || colon == std::string::npos) return 2;
    std::string host = listen.substr(0, colon);
    if (host.starts_with("[")) host = host.substr(1, host.size() - 2);
    const int port = std::atoi(listen.c_str() + colon + 1);

    httplib::Server server;
    server.Get("/healthz", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok\n", "text/plain");
    });
    if (pipeFd >= 0 && mode != "ignore-pipe") {
        std::thread([pipeFd, &server] {
            char byte = 0;
            while (::read(pipeFd, &byte, 1) > 0) {
            }
            std::printf("fake-catalogue: the parent is gone\n");
            std::fflush(stdout);
            server.stop();
            std::_Exit(0);
        }).detach();
    }
    if (!server.listen(host, port)) {
        std::printf("fake-catalogue: cannot listen on %s\n", listen.c_str());
        return 1;
    }
    return 0;
}
