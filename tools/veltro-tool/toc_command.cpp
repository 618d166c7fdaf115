/*
 * Prints the record that GetTocInfo returns for one path as JSON. With --stamp, the given version
 * is passed along with Stamp::Yes; otherwise the call gets Stamp::No and 0.
 */
#include <fmt/format.h>

#include "commands.h"
#include "toc_json.h"
#include "util/decimal.h"
#include "util/toc_reader.h"

namespace veltro::tool {

int runToc(Args args) {
    // Two arguments match neither form, so --stamp without a version gets the usage text.
    if (args.size() != 1 && !(args.size() == 3 && args[1] == "--stamp")) return usage("toc");
    Stamp stamp = Stamp::No;
    std::int64_t version = 0;
    if (args.size() == 3) {
        const auto parsed = parseDecimal(args[2]);
        if (!parsed)
            return fail(fmt::format("--stamp needs a decimal version, not \"{}\"", args[2]));
        stamp = Stamp::Yes;
        version = *parsed;
    }
    const auto info = GetTocInfo(std::string(args[0]), stamp, version);
    if (!info) return fail(info.error().text());
    fmt::print("{}\n", dumpJson(tocInfoToJson(*info)));
    return 0;
}

}  // namespace veltro::tool
