#pragma once

#include <iosfwd>

namespace veltro::templates {

// The login dialog's content, held hidden in the main view and opened as the dialog's
// own document.
void StreamLoginUI(std::ostream& out);

}  // namespace veltro::templates
