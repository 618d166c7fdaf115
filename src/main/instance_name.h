#pragma once

#include <string>
#include <string_view>

namespace veltro {

// The name that one running window holds for the user and the home folder (the
// configuration file's folder): two windows on one configuration file and game folder
// would overwrite each other's work, while test runs with homes of their own never meet.
std::string windowInstanceName(unsigned userId, std::string_view home);

}  // namespace veltro
