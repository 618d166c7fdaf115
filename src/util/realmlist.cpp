/*
 * Puts one setting line into two files below the game's folder, checking the address before either
 * is opened. The files are written in turn: if the first fails, the second stays untouched; if the
 * second fails, the first is already replaced.
 */
#include "util/realmlist.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "util/clean_path.h"
#include "util/write_all.h"

namespace veltro {
namespace {

std::expected<void, Error> writeLine(const std::string& path, int flags, std::string_view line) {
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0777);
    if (fd < 0) return std::unexpected(Error::fromErrno("open", path, errno));
    std::expected<void, Error> result;
    if (!writeAll(fd, line)) result = std::unexpected(Error::fromErrno("write", path, errno));
    // A close error is reported only if the write succeeded, so the first failure is kept.
    if (::close(fd) != 0 && result)
        result = std::unexpected(Error::fromErrno("close", path, errno));
    return result;
}

bool hasControlCharacter(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as below
        // 0x20.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

}  // namespace

std::expected<void, Error> WriteRealMList(std::string_view gameApp, std::string_view address) {
    if (hasControlCharacter(address)) return std::unexpected(Error("服务器地址无效: 含有控制字符"));
    const std::string gameDir = dirName(gameApp);
    const std::string line = "\r\nSET realmlist " + std::string(address);
    if (auto r = writeLine(joinPath(gameDir, "realmlist.wtf"), O_TRUNC, line); !r) return r;
    return writeLine(joinPath(gameDir, "WTF/Config.wtf"), O_APPEND, line);
}

}  // namespace veltro
