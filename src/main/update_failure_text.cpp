#include "main/update_failure_text.h"

#include "addons/install_steps.h"

namespace veltro {

std::string updateFailureText(const UpdateFailure& failure) {
    switch (failure.step) {
        case UpdateStep::AddonName:
            return std::string(kUnknownAddonName);
        case UpdateStep::Extraction:
            return std::string(kUnzipFailed);
        default:
            return failure.error.text();
    }
}

}  // namespace veltro
