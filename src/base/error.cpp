/*
 * Words the program's recurring error messages. The ones about a path or an entry being opened or
 * extracted go through pathError, which fixes their common shape; the others build their sentence
 * directly. Error compares by text, so changing a wording also changes which errors are equal.
 */
#include "base/error.h"

#include <cstring>

namespace veltro {

// errnum is passed in, so the caller must take errno before another call can overwrite it. The
// system's text is copied into the message before this returns.
Error Error::fromErrno(std::string_view op, std::string_view path, int errnum) {
    return pathError(op, path, std::strerror(errnum));
}

Error Error::pathError(std::string_view op, std::string_view path, std::string_view reason) {
    std::string text;
    // The 3 covers the space and the ": " between the parts, as in "open a.txt: not a regular
    // file".
    text.reserve(op.size() + path.size() + reason.size() + 3);
    text.append(op).append(" ").append(path).append(": ").append(reason);
    return Error(std::move(text));
}

Error Error::entryOutsideDestination(std::string_view entry) {
    std::string text = "archive entry \"";
    text.append(entry).append("\" leads outside the destination folder");
    return Error(std::move(text));
}

Error Error::answerTooLarge(std::uint64_t limitBytes) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    // Only whole mebibytes are shortened: 5242880 becomes "5 MiB", while 1500000 stays "1500000
    // bytes". Zero also divides evenly, so it is excluded to read "0 bytes".
    const std::string size = limitBytes % kMiB == 0 && limitBytes > 0
                                 ? std::to_string(limitBytes / kMiB) + " MiB"
                                 : std::to_string(limitBytes) + " bytes";
    return Error("the answer is larger than " + size);
}

Error Error::serverSilent(std::int64_t seconds) {
    return Error("the server sent nothing for " + std::to_string(seconds) +
                 (seconds == 1 ? " second" : " seconds"));
}

// The advice ends with a newline, which puts `reason` on its own line.
Error Error::catalogueUnreachable(std::string_view baseUrl, std::string_view reason) {
    std::string text = "无法连接 ";
    text.append(baseUrl)
        .append(
            " 的插件目录服务。请检查网络连接；服务地址由 VELTRO_SERVICE_URL 设置，"
            "详见 README。\n")
        .append(reason);
    return Error(std::move(text));
}

Error Error::notRegularFile(std::string_view path) {
    return pathError("open", path, "not a regular file");
}

Error Error::entryNamesDestination(std::string_view entry) {
    std::string text = "archive entry \"";
    text.append(entry).append("\" names the destination folder itself");
    return Error(std::move(text));
}

Error Error::entryThroughLink(std::string_view entry, std::string_view link) {
    std::string text = "archive entry \"";
    text.append(entry).append("\" would be written through the symbolic link ").append(link);
    return Error(std::move(text));
}

// `declared` and `room` are both in bytes and are only reported here; the comparison is the
// caller's.
Error Error::archiveTooLarge(std::string_view archive, unsigned long long declared,
                             unsigned long long room) {
    return pathError("extract", archive,
                     "the archive expands to " + std::to_string(declared) +
                         " bytes, more than the " + std::to_string(room) +
                         " bytes the destination has room for");
}

Error Error::entryLargerThanDeclared(std::string_view entry) {
    return pathError("extract", entry, "more data than the archive declares");
}

}  // namespace veltro
