#include "util/toc_info.h"

namespace veltro {

const std::string& titleKey(const TocInfo& info) {
    return info.Title_zhCN.empty() ? info.Title : info.Title_zhCN;
}

}  // namespace veltro
