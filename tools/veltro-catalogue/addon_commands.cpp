// add, remove and list: the catalogue's add-ons.
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "settings.h"

namespace veltro::catalogue::tool {
namespace {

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
    for (const auto& a : *all) {
        std::cout << a.name << "\tversion " << a.version << "\t" << a.archiveSize << " bytes\n";
    }
    return kOk;
}

}  // namespace

void addAddonCommands(std::vector<Command>& commands) {
    commands.push_back({"remove", "remove NAME", {"--database", "--files"}, {}, 1, 1, removeAddon});
    commands.push_back(
        {"list", "list [--json]", {"--database", "--files"}, {"--json"}, 0, 0, listAddons});
}

}  // namespace veltro::catalogue::tool
