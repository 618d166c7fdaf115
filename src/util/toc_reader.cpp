#include "util/toc_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/unicode_text.h"
#include "util/clean_path.h"
#include "util/color_title.h"
#include "util/decimal.h"
#include "util/unique_fd.h"

namespace veltro {
namespace {

// A line may take this many bytes together with its line end; a longer one ends the reading.
constexpr std::size_t kMaxLine = 65536;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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
    // The value runs to the end of the line, colons and all: titles such as "Details!: Tiny
    // Threat" and every URL hold one.
    const std::size_t colon = body.find(':');
    if (colon == std::string_view::npos) return;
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

// Hands out the lines of a file one by one through a buffer of fixed size, so that a huge
// file costs no more memory than a small one. The buffer holds a whole line of the longest
// length allowed plus room for the next read.
class LineReader {
  public:
    explicit LineReader(int fd) : m_fd(fd) {}

    // The next line without its line end (LF, or CR LF); nothing at the end of the file, at
    // a read error (as at the end) or at a line longer than kMaxLine with its line end.
    std::optional<std::string_view> next() {
        for (;;) {
            const char* begin = m_buffer + m_begin;
            const std::size_t pending = m_end - m_begin;
            if (const void* found = std::memchr(begin, '\n', std::min(pending, kMaxLine))) {
                const auto newline = static_cast<const char*>(found);
                std::string_view line(begin, static_cast<std::size_t>(newline - begin));
                m_begin += line.size() + 1;
                if (line.ends_with('\r')) line.remove_suffix(1);
                return line;
            }
            if (pending > kMaxLine) return std::nullopt;  // no line end within the limit
            if (m_atEnd) {
                if (pending == 0) return std::nullopt;
                m_begin = m_end;
                return std::string_view(begin, pending);  // the last line lacks its end
            }
            fill();
        }
    }

  private:
    static constexpr std::size_t kBufferSize = kMaxLine + 16384;

    // Moves the unfinished line to the front and reads after it; at most kMaxLine bytes are
    // pending here, so there is always room.
    void fill() {
        const std::size_t pending = m_end - m_begin;
        if (m_begin > 0) {
            std::memmove(m_buffer, m_buffer + m_begin, pending);
            m_begin = 0;
            m_end = pending;
        }
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buffer + m_end, kBufferSize - m_end);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                m_atEnd = true;
            else
                m_end += static_cast<std::size_t>(n);
            return;
        }
    }

    int m_fd;
    // On the stack, so that reading many small files allocates nothing per file.
    char m_buffer[kBufferSize];
    std::size_t m_begin = 0;  // start of the first line not handed out
    std::size_t m_end = 0;    // end of the bytes read
    bool m_atEnd = false;
};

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

    LineReader lines(file.get());
    if (auto first = lines.next()) {
        // A byte order mark, which many editors write, belongs to the file, not to its first
        // line.
        if (first->starts_with(kByteOrderMark)) first->remove_prefix(kByteOrderMark.size());
        applyLine(info, *first);
        while (const auto line = lines.next()) applyLine(info, *line);
    }

    info.Dir = dir;
    if (!info.Title_zhCN.empty()) {
        info.Title_zhCN = colorTitle(info.Title_zhCN);
        info.Converted = ConvertedTitle::Title_zhCN;
    } else if (!info.Title.empty()) {
        info.Title = colorTitle(info.Title);
        info.Converted = ConvertedTitle::Title;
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
