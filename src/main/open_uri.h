#pragma once

#include <expected>
#include <string_view>

#include "base/error.h"

namespace veltro {

// Hands the text to the opener command as its only argument (no shell involved) and
// returns without waiting; the command's exit status is not looked at.
std::expected<void, Error> openURI(std::string_view uri);

// Whether the text is an http or https address: only those are opened when they come from
// the page or the service.
bool isWebAddress(std::string_view uri);

// openURI for text that comes from the page or the service: anything but a web address is
// refused, and the error names it.
std::expected<void, Error> openWebAddress(std::string_view uri);

}  // namespace veltro
