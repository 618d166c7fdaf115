#pragma once

#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/catalogue_records.h"
#include "util/toc_info.h"

namespace veltro {

struct App;

// The update map: catalogue records keyed by add-on name without regard to letter case
// (addonKey).
using CheckList = std::map<std::string, OnlineAddon>;

// The installed list and its update map. Every read and change of them, and every change
// of the installed list's view, happens under `mutex`; it may be held across engine calls
// (the engine's thread never takes it), never across a wait for another program thread.
struct InstalledState {
    std::recursive_mutex mutex;
    std::vector<TocInfo> tocList;           // in view order: an item's position is its index
    std::optional<CheckList> tocCheckList;  // absent until a check succeeds
};

enum class Reread { No, Yes };

// Rebuilds the installed list's view. With Reread::Yes it scans the AddOns folder and asks
// the service for updates first; a failed check keeps the list and the view and empties
// the update map. Returns the check's error.
std::expected<void, Error> fillAddonList(App& app, Reread reread);

}  // namespace veltro
