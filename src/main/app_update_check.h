#pragma once

#include <cstdint>

#include "main/app.h"
#include "model/catalogue_records.h"

namespace veltro {

// The program's own version code; it goes with the caption's "Beta 0.14.3".
inline constexpr std::int64_t appVersionCode = 1403;

enum class UpdateOffer { None, Optional, Forced };

// What the service's newest release means for a program at `ownVersion`.
UpdateOffer updateOffer(const Update& update, std::int64_t ownVersion = appVersionCode);

// The start-up check: announces a newer version (a forced one ends the process after its
// message), then asks for the game location when none is known or the stored one is gone.
// An unreachable service shows a warning and skips the game-location step.
void check(App& app);

}  // namespace veltro
