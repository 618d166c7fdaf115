#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "addons/active_downloads.h"
#include "main/installed_list.h"
#include "service/catalogue_client.h"
#include "ui/engine.h"
#include "ui/ui_thread.h"
#include "util/config_file.h"

namespace veltro {

// The view's fixed elements, looked up once at start-up and only read afterwards.
// Empty until start-up has looked them up.
struct ViewHandles {
    std::optional<ui::Element> root;
    std::optional<ui::Element> eLocalAddonList;   // #addon_list
    std::optional<ui::Element> eAddonsSize;       // #addonsSize
    std::optional<ui::Element> eCanUpdateSize;    // #canUpdateSize
    std::optional<ui::Element> eOnLineAddonList;  // #categoryAddons
    std::optional<ui::Element> eCategoryList;     // #categoryList
    std::optional<ui::Element> eCrtCat;           // #crtCat
    std::optional<ui::Element> eKeywordSearch;    // #keywordSearch
};

// The program-wide values. The engine, the window and the handles are written by start-up
// before anything else runs and only read afterwards.
struct App {
    std::unique_ptr<ui::Engine> engine;
    std::shared_ptr<ui::Window> w;
    ViewHandles view;
    ConfigHolder config;        // the configuration file's record
    CatalogueClient catalogue;  // the catalogue service at the base URL setting
    InstalledState installed;   // tocList and tocCheckList
    ActiveDownloads downloads;  // archives being downloaded from the catalogue

    // The installed folders (their Dir) whose update runs, by either update control.
    ActiveDownloads updating;
    // Whether the update-all control's run is under way.
    std::atomic<bool> updatingAll{false};

    ui::UiThread uiThread;
    // Whether a status area shows the program's icon; without one nothing could bring a
    // hidden window back, so closing the window ends the program.
    bool hasStatusArea = false;
};

// Runs the task on a thread of its own; the process may end while it still runs.
void runInBackground(std::function<void()> task);

}  // namespace veltro
