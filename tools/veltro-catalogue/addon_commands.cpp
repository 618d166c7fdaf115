// add, remove and list: the catalogue's add-ons.
#include <iostream>

#include <nlohmann/json.hpp>

#include "catalogue/archive_add/addon_add.h"
#include "commands.h"
#include "settings.h"

namespace veltro::catalogue::tool {
namespace {

// Checks the numeric options before it opens the files or the store, so a mistyped number returns
// kUsage with neither opened. Errors from opening or adding return kFailed. The handler indexes
// positional[0] without a check because its Command entry requires exactly one positional
// argument.
int addAddon(const Arguments& args) {
    AddOptions options;
    options.name = args.value("--name");
    // Each --category counts, unlike the flags read through value(), where the last one wins:
    // "--category 3 --category 5" gives the ids 3 and 5 in that order.
    for (const auto& id : args.all("--category")) {
        auto number = parseInteger(id);
        if (!number) {
            failLine("--category wants a category id");
            return kUsage;
        }
        options.categories.push_back(*number);
    }
    options.recommended = args.has("--recommended");
    // A flag that was not given is handed on as an empty optional, which differs from an empty
    // text: "--brief=" passes "".
    options.brief = args.value("--brief");
    options.author = args.value("--author");
    options.coverPath = args.value("--cover");
    options.pagePath = args.value("--page");
    const std::string limit = setting(args, "--size-limit", "VELTRO_CATALOGUE_SIZE_LIMIT", "");
    // An empty setting means no limit was given, and limitBytes keeps the default it has in
    // AddOptions.
    if (!limit.empty()) {
        auto bytes = positiveNumber(limit);
        if (!bytes) {
            failLine("--size-limit wants a number of bytes");
            return kUsage;
        }
        options.limitBytes = static_cast<std::uint64_t>(*bytes);
    }
    auto files = openFiles(args);
    if (!files) {
        failLine(files.error().text());
        return kFailed;
    }
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    auto added = addAddonArchive(*store, **files, args.positional[0], options, systemClock());
    if (!added) {
        failLine(added.error().text());
        return kFailed;
    }
    // Adding the same archive again is a success, not an error: the message differs, but the
    // status is still kOk.
    if (added->unchanged) {
        std::cout << added->name << " version " << added->version
                  << " already holds these bytes; nothing changed\n";
    } else {
        std::cout << "added " << added->name << " version " << added->version << "\n";
    }
    return kOk;
}

int removeAddon(const Arguments& args) {
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    auto removed = store->removeAddon(args.positional[0]);
    if (!removed) {
        failLine(removed.error().text());
        return kFailed;
    }
    // Two levels of result: an error means the removal itself failed, while a false value means
    // there was no add-on of that name. Both end in kFailed, so a script can tell that nothing was
    // removed.
    if (!*removed) {
        failLine("no add-on " + args.positional[0]);
        return kFailed;
    }
    std::cout << "removed " << args.positional[0] << "\n";
    return kOk;
}

int listAddons(const Arguments& args) {
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    auto all = store->addons();
    if (!all) {
        failLine(all.error().text());
        return kFailed;
    }
    if (args.has("--json")) {
        // Starting from array() makes an empty catalogue print as [] and not null; ordered_json
        // keeps the keys in the order written here.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& a : *all) {
            list.push_back({{"name", a.name},
                            {"title", a.title},
                            {"version", a.version},
                            {"interfaceVersion", a.interfaceVersion},
                            {"author", a.author},
                            {"createTime", a.createTime},
                            {"categories", a.categories},
                            {"recommended", a.recommended},
                            {"archiveSha256", a.archiveSha256},
                            {"archiveSize", a.archiveSize}});
        }
        std::cout << list.dump(2) << "\n";
        return kOk;
    }
    // The plain form is one line per add-on with tabs between the fields; an empty catalogue
    // prints nothing and still returns kOk.
    for (const auto& a : *all) {
        std::cout << a.name << "\tversion " << a.version << "\t" << a.archiveSize << " bytes\n";
    }
    return kOk;
}

}  // namespace

void addAddonCommands(std::vector<Command>& commands) {
    // The two numbers before the handler are the least and the most positional arguments.
    // parseArguments enforces them, and the handlers rely on that when they index positional. A
    // flag that takes a value belongs in the first list and a bare switch in the second; one
    // missing from both is refused as unknown.
    commands.push_back({"add",
                        "add ARCHIVE.zip [--name NAME] [--category ID]... [--recommended] "
                        "[--brief TEXT] [--author NAME] [--cover IMAGE] [--page FILE.html] "
                        "[--size-limit BYTES]",
                        {"--database", "--files", "--name", "--category", "--brief", "--author",
                         "--cover", "--page", "--size-limit"},
                        {"--recommended"},
                        1,
                        1,
                        addAddon});
    commands.push_back({"remove", "remove NAME", {"--database", "--files"}, {}, 1, 1, removeAddon});
    commands.push_back(
        {"list", "list [--json]", {"--database", "--files"}, {"--json"}, 0, 0, listAddons});
}

}  // namespace veltro::catalogue::tool
