#pragma once

#include "ui/engine.h"
#include "ui/ui_thread.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace veltro::test {

// The engine the test main started; the tests run beside its event loop.
ui::Engine& engine();
void setEngine(ui::Engine* engine);

// A fresh window per test, serving `files` under this://app/, its script-callable
// operations run on the fixture's UI thread.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the page and returns its root, failing the test when either fails.
    ui::Element load(const std::string& html);
    // Calls a global script function and expects it to succeed.
    ui::Value call(std::string_view function, std::vector<ui::Value> args = {});

    std::map<std::string, std::string> files;
    ui::UiThread uiThread;
    std::shared_ptr<ui::Window> window;
};

}  // namespace veltro::test
