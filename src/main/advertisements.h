#pragma once

#include <map>
#include <string>

#include "main/app.h"

namespace veltro {

// Advertisement slot name -> selector of the element that shows it.
using AdvertSlots = std::map<std::string, std::string>;

// Fetches each slot's advertisement and shows its fragment in the slot's element. The
// fragment comes from the network and the view can call the program's operations, so the
// page sanitises it before inserting it (Adverts.insert in tiscript/adverts.tis). A slot
// whose request fails, whose envelope code is not 0 or whose element is missing keeps its
// content.
void fillAdvs(App& app, const AdvertSlots& slots);

}  // namespace veltro
