// advert set and app-update set: what the client shows beside the catalogue.
#include <fstream>
#include <iostream>
#include <sstream>

#include "catalogue/accounts/accounts.h"
#include "commands.h"
#include "settings.h"

namespace veltro::catalogue::tool {
namespace {

// Creates the advert NAME or replaces its HTML. The file is opened and read before the store is,
// so an unreadable file ends the command before the database is touched.
int setAdvert(const Arguments& args) {
    // Binary mode keeps the file's bytes as they are, line endings included.
    std::ifstream in(args.positional[1], std::ios::binary);
    if (!in) {
        failLine("cannot read " + args.positional[1]);
        return kFailed;
    }
    std::ostringstream html;
    html << in.rdbuf();
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    Advert advert;
    auto existing = store->advert(args.positional[0]);
    // The outer test is whether the lookup worked, the inner one whether there is such an advert.
    // Starting from the stored record keeps the fields that are not assigned below.
    if (existing && *existing) advert = **existing;
    advert.name = args.positional[0];
    advert.code = html.str();
    // Setting an advert also puts it online, and its creation time moves to now even when it
    // replaces an earlier one.
    advert.isOnline = 1;
    advert.createAt = systemClock()();
    if (auto done = store->putAdvert(advert); !done) {
        failLine(done.error().text());
        return kFailed;
    }
    std::cout << "set the advert " << advert.name << "\n";
    return kOk;
}

// Announces a client version from the flags alone; the command takes no positional words. The
// required flags are checked before the store is opened, so a usage mistake leaves the database
// alone.
int setAppUpdate(const Arguments& args) {
    auto code = parseInteger(args.value("--version-code").value_or(""));
    auto name = args.value("--version-name");
    auto url = args.value("--web-url");
    // The three values are tested together, so one message covers an absent flag as well as a
    // version code that is not a number.
    if (!code || !name || !url) {
        failLine("--version-code N, --version-name TEXT and --web-url URL are needed");
        return kUsage;
    }
    AppUpdate update;
    update.versionCode = *code;
    update.versionName = *name;
    update.webUrl = *url;
    update.comment = args.value("--comment").value_or("");
    // The record holds the switch as a number, 1 for a forced update and 0 otherwise.
    update.forceUp = args.has("--force") ? 1 : 0;
    update.createTime = systemClock()();
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    if (auto done = store->putAppUpdate(update); !done) {
        failLine(done.error().text());
        return kFailed;
    }
    std::cout << "announced version " << update.versionName << " (" << update.versionCode << ")\n";
    return kOk;
}

}  // namespace

void addNoticeCommands(std::vector<Command>& commands) {
    // The two numbers are the least and the most positional words. With 2 and 2, setAdvert can
    // index positional[0] and positional[1] without checking the size.
    commands.push_back({"advert set",
                        "advert set NAME FILE.html",
                        {"--database", "--files"},
                        {},
                        2,
                        2,
                        setAdvert});
    commands.push_back(
        {"app-update set",
         "app-update set --version-code N --version-name TEXT --web-url URL "
         "[--comment TEXT] [--force]",
         {"--database", "--files", "--version-code", "--version-name", "--web-url", "--comment"},
         {"--force"},
         0,
         0,
         setAppUpdate});
}

}  // namespace veltro::catalogue::tool
