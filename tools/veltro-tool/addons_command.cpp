/*
 * Lists the installed add-ons with the updates found for them, as a table or as one JSON object.
 * runAddons() parses the options, finds the AddOns folder and gets a list that readCheckedList()
 * has already marked and ordered; both outputs are made from that one list. An error at any of
 * these steps ends the command before the list is printed.
 */
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "commands.h"
#include "manager.h"
#include "toc_json.h"

namespace veltro::tool {
namespace {

// onlineVersion is null unless an update is offered, so a reader can rely on the key being there.
nlohmann::ordered_json entryJson(const TocInfo& entry) {
    return {
        {"name", entry.Name},
        {"dir", entry.Dir},
        {"version", entry.Version},
        {"stamp", entry.Ferrule_Version},
        {"update", entry.NeedUpdate},
        {"onlineVersion", entry.NeedUpdate ? nlohmann::ordered_json(entry.OnLineVersion)
                                           : nlohmann::ordered_json(nullptr)},
    };
}

void printTable(const std::vector<TocInfo>& list) {
    // The widths of the headings NAME and VERSION; longer entries widen their column, so a longest
    // name of 12 bytes gives 12.
    std::size_t nameWidth = 4;
    std::size_t versionWidth = 7;
    for (const TocInfo& entry : list) {
        nameWidth = std::max(nameWidth, entry.Name.size());
        versionWidth = std::max(versionWidth, entry.Version.size());
    }
    // Each nested {} takes the argument after its value as the column width.
    fmt::print("{:<{}}  {:<{}}  {:>10}  {}\n", "NAME", nameWidth, "VERSION", versionWidth, "STAMP",
               "UPDATE");
    std::size_t updates = 0;
    for (const TocInfo& entry : list) {
        const std::string update =
            entry.NeedUpdate ? fmt::format("yes ({})", entry.OnLineVersion) : "-";
        fmt::print("{:<{}}  {:<{}}  {:>10}  {}\n", entry.Name, nameWidth,
                   entry.Version.empty() ? "-" : entry.Version, versionWidth, entry.Ferrule_Version,
                   update);
        if (entry.NeedUpdate) ++updates;
    }
    fmt::print("{} installed, {} to update\n", list.size(), updates);
}

}  // namespace

int runAddons(Args args) {
    const auto options = parseManagerOptions(args, {});
    if (!options) return optionError(options.error());
    // Takes no names; a stray word is a usage error.
    if (!options->words.empty()) return usage("addons");
    const Manager manager(*options);
    const auto addonsDir = manager.addonsDir();
    if (!addonsDir) return fail(addonsDir.error());
    const auto list = readCheckedList(manager, *addonsDir);
    if (!list) return fail(list.error());

    if (!options->json) {
        printTable(*list);
        return 0;
    }
    auto entries = nlohmann::ordered_json::array();
    for (const TocInfo& entry : *list) entries.push_back(entryJson(entry));
    const auto updates =
        std::ranges::count_if(*list, [](const TocInfo& e) { return e.NeedUpdate; });
    fmt::print("{}\n", dumpJson({{"addonsDir", *addonsDir},
                                 {"installed", list->size()},
                                 {"updates", updates},
                                 {"addons", std::move(entries)}}));
    return 0;
}

}  // namespace veltro::tool
