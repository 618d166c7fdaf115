#include "catalogue/http/platform/ready_set.h"

namespace veltro::catalogue {

// A catalogue on a Mac is a player's own, answering one window: idle connections keep their
// workers, as cpp-httplib's own pool does. Parking them matters behind a front, on Linux.
std::unique_ptr<ReadySet> ReadySet::open() { return nullptr; }

}  // namespace veltro::catalogue
