/*
 * Turns the step at which an update stopped into the player's words; the summary variant hands
 * steps whose words already stand alone to the single-failure text and puts a reason line before
 * the error for the others.
 */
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

std::string downloadFailureText(const Error& error) { return "下载失败\n" + error.text(); }

std::string updateAllFailureText(const UpdateFailure& failure) {
    switch (failure.step) {
        case UpdateStep::AddonName:
        case UpdateStep::Extraction:
        case UpdateStep::SignedLink:  // the catalogue's own words, or the unreachable one's
            return updateFailureText(failure);
        case UpdateStep::ArchiveName:
            return "无法识别的下载地址\n" + failure.error.text();
        case UpdateStep::Download:
            return downloadFailureText(failure.error);
        case UpdateStep::Stamp:
            return "新版本已装好，但无法记录版本号\n" + failure.error.text();
    }
    // Reached by a step without a case above. The switch has no default, so a compiler can warn
    // when a step is added without its words.
    return failure.error.text();
}

}  // namespace veltro
