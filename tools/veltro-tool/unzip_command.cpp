/*
 * Passes its two arguments to Unzip in the order given and prints nothing itself on success.
 */
#include <string>

#include "commands.h"
#include "util/unzip.h"

namespace veltro::tool {

int runUnzip(Args args) {
    if (args.size() != 2) return usage("unzip");
    const auto extracted = Unzip(std::string(args[0]), std::string(args[1]));
    if (!extracted) return fail(extracted.error().text());
    return 0;
}

}  // namespace veltro::tool
