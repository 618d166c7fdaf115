#include "util/toc_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "base/unicode_text.h"
#include "util/clean_path.h"
#include "util/color_title.h"
#include "util/decimal.h"
#include "util/unique_fd.h"

namespace veltro {
namespace {

// A line may take this many bytes together with its line end; a longer one ends the reading.
constexpr std::size_t kMaxLine = 65536;

enum class FieldType { String, Integer, List };

struct Field {
    std::string_view key;
    FieldType type;
    std::string TocInfo::*text = nullptr;
    std::int64_t TocInfo::*number = nullptr;
    std::vector<std::string> TocInfo::*list = nullptr;
};

constexpr Field text(std::string_view key, std::string TocInfo::*member) {
    return {key, FieldType::String, member, nullptr, nullptr};
}
constexpr Field number(std::string_view key, std::int64_t TocInfo::*member) {
    return {key, FieldType::Integer, nullptr, member, nullptr};
}
constexpr Field list(std::string_view key, std::vector<std::string> TocInfo::*member) {
    return {key, FieldType::List, nullptr, nullptr, member};
}

const Field kFields[] = {
    number("Interface", &TocInfo::Interface),
    text("Title", &TocInfo::Title),
    text("Title_zhCN", &TocInfo::Title_zhCN),
    text("Notes", &TocInfo::Notes),
    text("Notes_zhCN", &TocInfo::Notes_zhCN),
    list("Dependencies", &TocInfo::Dependencies),
    list("RequiredDeps", &TocInfo::RequiredDeps),
    list("OptionalDeps", &TocInfo::OptionalDeps),
    number("LoadOnDemand", &TocInfo::LoadOnDemand),
    list("LoadWith", &TocInfo::LoadWith),
    list("SavedVariables", &TocInfo::SavedVariables),
    list("SavedVariablesPerCharacter", &TocInfo::SavedVariablesPerCharacter),
    text("DefaultState", &TocInfo::DefaultState),
    text("Author", &TocInfo::Author),
    text("Version", &TocInfo::Version),
    text("Email", &TocInfo::Email),
    text("Name", &TocInfo::Name),
    text("URL", &TocInfo::URL),
    number("Ferrule_Version", &TocInfo::Ferrule_Version),
};

std::string_view trimHashes(std::string_view s) {
    const std::size_t begin = s.find_first_not_of('#');
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of('#') - begin + 1);
}

std::vector<std::string> splitAll(std::string_view s, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(separator, start);
        parts.emplace_back(s.substr(start, at == std::string_view::npos ? s.npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

void applyLine(TocInfo& info, std::string_view line) {
    if (line.size() < 2 || !line.starts_with("##")) return;
    const std::string_view body = unicode::trimSpace(trimHashes(line));
    const std::size_t colon = body.find(':');
    if (colon == std::string_view::npos || body.find(':', colon + 1) != std::string_view::npos)
        return;
    std::string key(body.substr(0, colon));
    for (char& c : key) {
        if (c == '-') c = '_';
    }
    const std::string_view value = unicode::trimSpace(body.substr(colon + 1));
    for (const Field& field : kFields) {
        if (field.key != key) continue;
        switch (field.type) {
            case FieldType::String:
                info.*field.text = std::string(value);
                break;
            case FieldType::Integer:
                if (const auto n = parseDecimal(value)) info.*field.number = *n;
                break;
            case FieldType::List:
                if (!value.empty()) info.*field.list = splitAll(value, ',');
                break;
        }
        return;
    }
}

bool readAll(int fd, std::string& out) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::expected<TocInfo, Error> GetTocInfo(const std::string& tocPath, Stamp stamp,
                                         std::int64_t version) {
    TocInfo info;
    const std::string dir = dirName(tocPath);
    info.Name = baseName(dir);

    // A FIFO or a device must not block the open, take over the terminal or feed the reading
    // without end: open without blocking, then keep only a regular file (a link to one is
    // followed). O_NONBLOCK changes nothing for a regular file.
    UniqueFd file(::open(tocPath.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return std::unexpected(Error::fromErrno("open", tocPath, errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(Error::fromErrno("stat", tocPath, errno));
    if (!S_ISREG(status.st_mode)) return std::unexpected(Error::notRegularFile(tocPath));

    std::string content;
    readAll(file.get(), content);  // a read error ends the reading, as at the end of the file

    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t newline = content.find('\n', start);
        const std::size_t end = newline == std::string::npos ? content.size() : newline;
        const std::size_t withEnd = (newline == std::string::npos ? end : end + 1) - start;
        if (withEnd > kMaxLine) break;
        std::string_view line(content.data() + start, end - start);
        if (newline != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
        applyLine(info, line);
        start = end + 1;
    }

    info.Dir = dir;
    if (!info.Title_zhCN.empty()) {
        info.Title_zhCN = colorTitle(info.Title_zhCN);
    } else if (!info.Title.empty()) {
        info.Title = colorTitle(info.Title);
    }

    if (stamp == Stamp::Yes) {
        const std::string line = fmt::format("\n## Ferrule-Version: {}\n", version);
        // A failed stamp write is not an error: the next scan simply reads the old version.
        [[maybe_unused]] const ssize_t written = ::write(file.get(), line.data(), line.size());
        info.Ferrule_Version = version;
    }
    return info;
}

}  // namespace veltro
