// catalogue-server: a local catalogue service on 127.0.0.1, served from a data folder.
#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "accounts.h"
#include "catalogue_data.h"
#include "endpoints.h"
#include "service.h"
#include "util/logger.h"

namespace {

using namespace veltro;

// Printed for --help and after a bad command line. The default port is written out here and again
// in Options, so change both together.
constexpr const char* kUsage = R"(usage: catalogue-server [options]

Serves the catalogue protocol on 127.0.0.1 from a data folder.

  --port N            port to listen on (default 8717; 0 picks a free one)
  --data DIR          data folder (default: the repository's samples/catalogue)
  --link-ttl SECONDS  lifetime of signed download links (default 600)
  --sign-key KEY      key for signing download links; also CATALOGUE_SIGN_KEY.
                      Without one, a random key is drawn for this process.
  --fault SPEC        a fault for one endpoint, repeatable:
                      ENDPOINT:status=500,nonjson,delay=MS,cut,code=N,rate=BYTES,message=TEXT
                      (ENDPOINT e.g. app/login, adv/get_by_name, files, files/NAME.zip,
                      covers, pages; rate: bytes per second of the body)
  --hash-password NAME
                      read a password from standard input and print the users.json
                      entry for NAME, then exit
  --help              this text

While running, POST /__faults with a JSON object {ENDPOINT: {status, nonJson, delayMs,
cutShort, code, message, bytesPerSecond}} replaces the faults; DELETE /__faults clears them.
)";

// A non-empty hashUser or a set help flag makes main finish without starting the server.
struct Options {
    int port = 8717;
    catalogue::ServiceOptions service;
    std::vector<std::pair<std::string, catalogue::Fault>> faults;
    std::string hashUser;
    bool help = false;
};

// Takes a whole decimal integer or gives nullopt. A leading plus is refused, as from_chars does
// not accept one.
std::optional<std::int64_t> parseNumber(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Defaults come first, then the environment, then the flags, so --sign-key overrides
// CATALOGUE_SIGN_KEY. A repeated flag replaces its earlier value, except --fault, which adds to
// the list.
std::expected<Options, Error> parseOptions(int argc, char** argv) {
    Options options;
    options.service.dataFolder = VELTRO_CATALOGUE_SAMPLE_DIR;
    if (const char* key = std::getenv("CATALOGUE_SIGN_KEY")) options.service.signKey = key;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // Parsing goes on after --help, so a bad option later in the line is still reported as an
        // error.
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            continue;
        }
        static constexpr std::string_view kValued[] = {"--port",     "--data",  "--link-ttl",
                                                       "--sign-key", "--fault", "--hash-password"};
        // The name is checked before the value, so an unknown flag at the end of the line is
        // called unknown rather than short of a value.
        if (std::find(std::begin(kValued), std::end(kValued), flag) == std::end(kValued)) {
            return std::unexpected(Error("unknown option " + std::string(flag)));
        }
        if (i + 1 >= argc) {
            return std::unexpected(Error("missing value after " + std::string(flag)));
        }
        // The next argument is taken as it stands, even when it looks like a flag: "--data --help"
        // uses "--help" as the folder.
        const std::string_view value = argv[++i];
        if (flag == "--port") {
            auto port = parseNumber(value);
            // The range is checked on the 64-bit value, before the cast to int. 0 is let through
            // and makes main ask for a free port.
            if (!port || *port < 0 || *port > 65535) return std::unexpected(Error("bad port"));
            options.port = static_cast<int>(*port);
        } else if (flag == "--data") {
            options.service.dataFolder = std::string(value);
        } else if (flag == "--link-ttl") {
            auto ttl = parseNumber(value);
            if (!ttl || *ttl <= 0) return std::unexpected(Error("bad link lifetime"));
            options.service.linkTtlSeconds = *ttl;
        } else if (flag == "--sign-key") {
            options.service.signKey = std::string(value);
        } else if (flag == "--fault") {
            auto fault = catalogue::parseFaultFlag(value);
            if (!fault) return std::unexpected(fault.error());
            options.faults.push_back(std::move(*fault));
        } else {
            // Only --hash-password is left at this point. A flag added to kValued without a branch
            // of its own would end up here.
            options.hashUser = std::string(value);
        }
    }
    return options;
}

int printUserEntry(const std::string& name) {
    std::string password;
    // Reads one line and drops its newline, so the line end does not become part of the password.
    std::getline(std::cin, password);
    const auto user = catalogue::makeUser(name, password);
    std::cout << catalogue::userJson(user).dump(2) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << "catalogue-server: " << options.error().text() << "\n" << kUsage;
        return 2;
    }
    if (options->help) {
        std::cout << kUsage;
        return 0;
    }
    // Comes before openService, so an entry can be made without a usable data folder.
    if (!options->hashUser.empty()) return printUserEntry(options->hashUser);

    auto service = catalogue::openService(options->service);
    // The lines below dereference service without another check, so they rely on log::fatal not
    // returning.
    if (!service) log::fatal("catalogue-server: " + service.error().text());
    // Faults from the command line are set before the server listens, so they already apply to the
    // first request.
    for (auto& [endpoint, fault] : options->faults) (*service)->faults.set(endpoint, fault);

    // Declared after service and therefore destroyed before it, which the route handlers need
    // because they hold a reference to the Service.
    httplib::Server server;
    catalogue::registerEndpoints(server, **service);
    int port = options->port;
    if (port == 0) {
        // Returns the port that was picked, or a negative value on failure; the log line below
        // needs the real number.
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) log::fatal("catalogue-server: cannot bind a port on 127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        log::fatal(fmt::format("catalogue-server: cannot listen on 127.0.0.1:{}", port));
    }
    // Logged between binding and listening: the port is known only now, and listen_after_bind
    // blocks until the server stops.
    log::info("catalogue-server: {} add-ons from {}, listening on http://127.0.0.1:{}/",
              (*service)->data.addons.size(), options->service.dataFolder.string(), port);
    if (!server.listen_after_bind()) log::fatal("catalogue-server: the server stopped");
    return 0;
}
