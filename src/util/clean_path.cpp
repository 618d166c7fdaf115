/*
 * Cleans, joins and splits slash-separated paths purely as text, without asking the file system;
 * the other functions build on cleanPath.
 */
#include "util/clean_path.h"

#include <vector>

namespace veltro {

std::string cleanPath(std::string_view path) {
    if (path.empty()) return ".";
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> elements;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t next = path.find('/', i);
        const std::size_t end = next == std::string_view::npos ? path.size() : next;
        const std::string_view element = path.substr(i, end - i);
        i = end + 1;
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            // A ".." removes the element before it unless that is a kept "..", so "a/../../b"
            // becomes "../b". Above the root there is nothing to climb to, so "/../a" becomes
            // "/a".
            if (!elements.empty() && elements.back() != "..") {
                elements.pop_back();
            } else if (!absolute) {
                elements.push_back(element);
            }
            continue;
        }
        elements.push_back(element);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < elements.size(); ++k) {
        if (k > 0) out.push_back('/');
        out.append(elements[k]);
    }
    return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
    if (a.empty()) return cleanPath(b);
    if (b.empty()) return cleanPath(a);
    // A leading slash in b does not restart the path: "a" and "/b" give "a/b".
    std::string joined(a);
    joined.push_back('/');
    joined.append(b);
    return cleanPath(joined);
}

std::string dirName(std::string_view path) {
    // Splits before cleaning, so a trailing slash counts: "a/b/" gives "a/b" here, while baseName
    // cleans first and gives "b".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return cleanPath(path.substr(0, slash));
}

std::string baseName(std::string_view path) {
    const std::string clean = cleanPath(path);
    if (clean == "/") return "/";
    const std::size_t slash = clean.rfind('/');
    return slash == std::string::npos ? clean : clean.substr(slash + 1);
}

}  // namespace veltro
