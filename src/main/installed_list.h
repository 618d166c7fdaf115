#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "addons/check_list.h"
#include "base/error.h"
#include "util/toc_info.h"

namespace veltro {

struct App;

// The installed list and its update map. Every read and change of them, and every change
// of the installed list's view, happens under `mutex`; it may be held across engine calls
// (the engine's thread never takes it), never across a wait for another program thread or
// a network request.
struct InstalledState {
    std::recursive_mutex mutex;
    std::vector<TocInfo> tocList;           // in view order: an item's position is its index
    std::optional<CheckList> tocCheckList;  // absent until a check succeeds
    // Bumped under `mutex` by every change of the list (each ends with fillAddonList
    // without re-read) and by every extraction into the AddOns folder, so that a re-read
    // can tell that what it scanned may be out of date by the time it would apply it.
    std::uint64_t generation = 0;
    // The number the view's update counter (#canUpdateSize) shows, as last rendered.
    std::size_t canUpdateSize = 0;
    // Held by a re-read from its scan to its rendering, so re-reads never overlap and each
    // one's answer is applied before the next one asks. Taken before `mutex`, never after.
    std::mutex rereadMutex;
};

enum class Reread { No, Yes };

// Rebuilds the installed list's view. With Reread::Yes it scans the AddOns folder and asks
// the service for updates first; a failed check keeps the list and the view and empties
// the update map, except that an empty list takes the scan, shown without update marks.
// Returns the check's error. The scan and the request run without the
// list's lock, so the window and other operations go on while the service answers; if the
// list changed meanwhile, the re-read scans and asks again before it applies anything.
// Reread::No (after a local change of the list) counts as a change.
std::expected<void, Error> fillAddonList(App& app, Reread reread);

}  // namespace veltro
