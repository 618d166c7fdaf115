/*
 * Chooses a title by whether Title_zhCN is empty; both functions must test alike, or the flag
 * describes another string.
 */
#include "util/toc_info.h"

namespace veltro {

const std::string& titleKey(const TocInfo& info) {
    return info.Title_zhCN.empty() ? info.Title : info.Title_zhCN;
}

bool titleKeyConverted(const TocInfo& info) {
    return info.Title_zhCN.empty() ? info.Converted == ConvertedTitle::Title
                                   : info.Converted == ConvertedTitle::Title_zhCN;
}

}  // namespace veltro
