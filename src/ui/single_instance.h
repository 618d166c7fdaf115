#pragma once

#include <expected>
#include <functional>
#include <string>

#include "base/error.h"

namespace veltro::ui {

enum class InstanceRole {
    First,  // no other process holds the name: this one does now, until it ends
    Other,  // another process holds it and was asked to come to the front
};

// Keeps one running window per `name` in `folder` (the same for every start that must share
// one window). The first start holds a lock file and listens on a local socket there; a
// later start finds the lock taken, connects and asks the first to come forward.
// `onOtherStart` runs on the engine's thread each time a later start asks. Call on the
// engine's thread after Engine::start and before the event loop runs. Fails when neither
// role can be had (the folder cannot be made, the first does not answer); the caller
// decides whether to go on.
std::expected<InstanceRole, Error> claimInstance(const std::string& folder, const std::string& name,
                                                 std::function<void()> onOtherStart);

}  // namespace veltro::ui
