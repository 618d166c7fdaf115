/*
 * Prints the add-ons that ListAddons finds for the one path argument as a JSON array in list
 * order; an empty list prints [].
 */
#include <fmt/format.h>

#include "commands.h"
#include "toc_json.h"
#include "util/addon_scan.h"

namespace veltro::tool {

int runScan(Args args) {
    if (args.size() != 1) return usage("scan");
    const auto list = ListAddons(addonsPattern(args[0]));
    if (!list) return fail(list.error().text());
    auto array = nlohmann::ordered_json::array();
    for (const TocInfo& info : *list) array.push_back(tocInfoToJson(info));
    fmt::print("{}\n", dumpJson(array));
    return 0;
}

}  // namespace veltro::tool
