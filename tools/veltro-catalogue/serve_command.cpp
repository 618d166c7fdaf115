// serve: answers the protocol until the process is stopped.
#include <httplib.h>

#include <iostream>

#include "catalogue/db/migrations.h"
#include "catalogue/http/server.h"
#include "commands.h"
#include "listen_backlog.h"
#include "memory_reuse.h"
#include "request_threads.h"
#include "serve_background.h"
#include "settings.h"
#include "util/logger.h"

namespace veltro::catalogue::tool {
namespace {

struct Listen {
    std::string host;
    int port = 0;
};

// Splits HOST:PORT at the last colon, since an IPv6 host has colons of its own: "[::1]:8717" gives
// the host "::1" and the port 8717. An empty host, as in ":8717", is refused.
std::optional<Listen> parseListen(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    auto port = parseInteger(text.substr(colon + 1));
    // Port 0 is let through; serve takes the port to announce from what bindServer returns.
    if (!port || *port < 0 || *port > 65535) return std::nullopt;
    std::string host = text.substr(0, colon);
    // The brackets only set the address apart from the port, so the stored host goes without them.
    // The size test leaves a bare "[]" as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return Listen{host, static_cast<int>(*port)};
}

// Checks the listening address, the numbers, the background flags and the hash cost before it
// opens anything, then opens the files and the store, binds, builds the service and listens last.
// Bad flags return kUsage, and what fails to open, bind or start returns kFailed.
int serve(const Arguments& args) {
    // Comes first so that the thresholds are in place before the request threads exist and start
    // to allocate.
    keepFreedMemoryForReuse();
    auto listen =
        parseListen(setting(args, "--listen", "VELTRO_CATALOGUE_LISTEN", "127.0.0.1:8717"));
    if (!listen) {
        failLine("--listen wants HOST:PORT");
        return kUsage;
    }
    // Defaults for the three flags below: links valid for 600 seconds, tokens for 30 days, and a
    // thread count taken from the cores. All three are std::int64_t so that the loop can reach
    // them through one pointer type.
    std::int64_t linkTtl = 600, tokenDays = 30,
                 connections = static_cast<std::int64_t>(defaultRequestThreads());
    // Each pair names a flag and the variable it overwrites; a flag that is not given leaves the
    // default standing.
    for (auto [flag, target] : {std::pair{"--link-ttl", &linkTtl},
                                {"--token-days", &tokenDays},
                                {"--max-connections", &connections}}) {
        if (auto given = args.value(flag)) {
            auto number = positiveNumber(*given);
            if (!number) {
                failLine(std::string(flag) + " wants a positive number");
                return kUsage;
            }
            *target = *number;
        }
    }
    // Refusing --fault without its switch, rather than ignoring it, keeps a test's command line
    // from quietly running without its faults.
    if (!args.all("--fault").empty() && !args.has("--test-faults")) {
        failLine("--fault is for tests only: give --test-faults as well");
        return kUsage;
    }
    if (auto checked = checkServeBackgroundFlags(args); !checked) {
        failLine(checked.error().text);
        return kUsage;
    }
    auto cost = hashCost(args);
    if (!cost) {
        failLine(cost.error().text());
        return kUsage;
    }
    auto files = openFiles(args);
    if (!files) {
        failLine(files.error().text());
        return kFailed;
    }
    // Migrated once here; the pool's connections then find the schema in place.
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    // The key for signing links comes out of the database, so the store has to be open by now.
    auto key = LinkSigner::keyFrom(*store);
    if (!key) {
        failLine(key.error().text());
        return kFailed;
    }

    HttpServer server;
    // Binding is separate from listening so that the real port is known before the links' base URL
    // is built and a busy address is reported before any background work starts.
    auto bound = bindServer(server, listen->host, listen->port);
    if (!bound) {
        failLine(bound.error().text());
        return kFailed;
    }
    const int port = *bound;
    // Failing to widen the backlog is not fatal; the server runs with the one it has.
    if (!widenListenBacklog(port, 1024)) {
        log::info("veltro-catalogue: the listen backlog stays cpp-httplib's");
    }
    // A wildcard address tells where to listen but is no place a link can point to, so the default
    // links use the loopback address. An IPv6 host gets its brackets back, "::1" becoming "[::1]",
    // as a URL needs them before the port.
    const bool anyHost = listen->host == "0.0.0.0" || listen->host == "::" || listen->host.empty();
    const std::string hostPart = anyHost ? "127.0.0.1"
                                 : listen->host.find(':') != std::string::npos
                                     ? "[" + listen->host + "]"
                                     : listen->host;
    std::string publicUrl = setting(args, "--public-url", "VELTRO_CATALOGUE_PUBLIC_URL",
                                    "http://" + hostPart + ":" + std::to_string(port) + "/");
    // Guarantees one form for the base URL, ending in a slash, whether it came from the operator
    // or from the default.
    if (!publicUrl.ends_with('/')) publicUrl += '/';

    // The pool gets the same number as the server's connection limit below, so the two grow and
    // shrink together with --max-connections.
    StorePool pool(databaseUrl(args), static_cast<std::size_t>(connections));
    AccountSettings accountSettings;
    accountSettings.tokenDays = tokenDays;
    accountSettings.cost = *cost;
    // Moves the file store into the service, so files must not be used after this. The sync does
    // not share it: startServeBackground opens its own.
    Service service(pool, std::move(*files), Accounts(accountSettings, systemClock()),
                    LinkSigner(*key, linkTtl), publicUrl, systemClock());
    // The fault table is made only with the switch, even if no --fault follows; without it the
    // service gets none.
    if (args.has("--test-faults")) {
        service.faults = std::make_unique<FaultTable>();
        for (const auto& spec : args.all("--fault")) {
            auto fault = parseFaultFlag(spec);
            if (!fault) {
                failLine(fault.error().text());
                return kUsage;
            }
            service.faults->set(fault->first, fault->second);
        }
    }
    if (auto downloads = args.value("--downloads")) {
        auto parsed = parseDownloads(*downloads);
        if (!parsed) {
            failLine(parsed.error().text());
            return kUsage;
        }
        service.downloads = *parsed;
    }
    if (auto proxy = args.value("--trusted-proxy")) {
        auto parsed = parseAddress(*proxy);
        if (!parsed) {
            failLine("--trusted-proxy: " + parsed.error().text());
            return kUsage;
        }
        // Set only when the flag was given and its address could be parsed; a bad address ends the
        // command instead.
        service.trustedProxy = *parsed;
    }
    ServerLimits limits;
    limits.maxConnections = static_cast<std::size_t>(connections);
    configureServer(server, service, limits);
    // The personal catalogue's first start is done before the first answer; the sync runs
    // beside the answers.
    auto background = startServeBackground(args, [&server] { server.stop(); });
    if (!background) {
        failLine(background.error());
        return kFailed;
    }
    log::info("veltro-catalogue: listening on {}:{}, links from {}, {} request threads",
              listen->host, port, publicUrl, connections);
    // Blocks until the server is stopped, for example by the pipe watch calling server.stop() from
    // its own thread. The result is kept rather than tested at once, so that the background work
    // is stopped on both the good and the bad way out.
    const bool listened = server.listen_after_bind();
    (*background)->stop();
    if (!listened) {
        failLine("the server stopped");
        return kFailed;
    }
    return kOk;
}

}  // namespace

// The first list of flags is for those that take a value, read with args.value or args.all, and
// the second for bare switches, read with args.has. A new flag has to go into the list that fits
// how serve reads it.
void addServeCommand(std::vector<Command>& commands) {
    commands.push_back(
        {"serve",
         "serve [--listen HOST:PORT] [--public-url URL] [--link-ttl SECONDS] [--token-days N] "
         "[--max-connections N] [--hash-cost moderate|interactive] [--downloads stream|redirect] "
         "[--trusted-proxy ADDR] [--sync-minutes N] [--personal] [--parent-pipe FD] "
         "[--test-faults [--fault SPEC]...]",
         {"--database", "--files", "--listen", "--public-url", "--link-ttl", "--token-days",
          "--max-connections", "--hash-cost", "--downloads", "--trusted-proxy", "--fault",
          "--sync-minutes", "--parent-pipe", "--size-limit"},
         {"--test-faults", "--personal"},
         0,
         0,
         serve});
}

}  // namespace veltro::catalogue::tool
