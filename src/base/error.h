#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltro {

// The one error value of the program: a message the user may see.
// Recurring messages are built by the named constructors, so each is written once.
class Error {
  public:
    explicit Error(std::string text) : m_text(std::move(text)) {}

    const std::string& text() const { return m_text; }
    bool operator==(const Error&) const = default;

    // "<op> <path>: <reason>" for a failed system call, with the system's reason for errnum.
    static Error fromErrno(std::string_view op, std::string_view path, int errnum);
    // "<op> <path>: <reason>" with a reason the caller words.
    static Error pathError(std::string_view op, std::string_view path, std::string_view reason);
    // An archive entry whose cleaned name would be written outside the destination folder.
    static Error entryOutsideDestination(std::string_view entry);
    // A service answer whose body is longer than `limitBytes`, or announces that it is.
    static Error answerTooLarge(std::uint64_t limitBytes);
    // A transfer during which the server sent nothing for `seconds`.
    static Error serverSilent(std::int64_t seconds);
    // "open <path>: not a regular file": a FIFO or a device where a file belongs.
    static Error notRegularFile(std::string_view path);
    // An archive file entry whose cleaned name is the destination folder itself.
    static Error entryNamesDestination(std::string_view entry);
    // An archive entry that would be written through a symbolic link below the destination.
    static Error entryThroughLink(std::string_view entry, std::string_view link);
    // An archive whose entries declare more bytes than the destination has room for.
    static Error archiveTooLarge(std::string_view archive, unsigned long long declared,
                                 unsigned long long room);
    // A catalogue request that got no answer, in the player's words: the catalogue at
    // `baseUrl` cannot be reached and what to do, then `reason` (the request and the
    // transport's own text) on a line of its own.
    static Error catalogueUnreachable(std::string_view baseUrl, std::string_view reason);
    // An archive entry that yields more bytes than its declared size.
    static Error entryLargerThanDeclared(std::string_view entry);

  private:
    std::string m_text;
};

}  // namespace veltro
