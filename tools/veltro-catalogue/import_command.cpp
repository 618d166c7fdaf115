// import-samples: a data folder of the sample format into the database.
#include <iostream>

#include "catalogue/import/sample_import.h"
#include "commands.h"
#include "settings.h"

namespace veltro::catalogue::tool {
namespace {

// Opens the file store and then the database, since importSamples writes through both; if either
// cannot be opened, the import never starts. The counts are printed only after importSamples has
// succeeded.
int importCommand(const Arguments& args) {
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
    auto counts = importSamples(*store, **files, args.positional[0]);
    if (!counts) {
        failLine(counts.error().text());
        return kFailed;
    }
    std::cout << "imported " << counts->categories << " categories, " << counts->addons
              << " add-ons, " << counts->adverts << " adverts, " << counts->accounts
              << " accounts, " << counts->pages << " pages\n";
    return kOk;
}

}  // namespace

void addImportCommand(std::vector<Command>& commands) {
    // The 1 and 1 demand exactly one folder argument, which importCommand reads as positional[0]
    // without a check of its own.
    commands.push_back({"import-samples",
                        "import-samples DIR",
                        {"--database", "--files"},
                        {},
                        1,
                        1,
                        importCommand});
}

}  // namespace veltro::catalogue::tool
