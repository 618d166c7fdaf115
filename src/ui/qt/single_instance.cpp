/*
 * Lets one process per folder and name run as the first instance and makes later starts bring it
 * forward. claimInstance() decides the role by a file lock: the holder listens on a local socket
 * beside the lock file, while a later start connects to that socket and sends a short message. The
 * lock, not the socket, settles who is first, so a leftover socket file does not matter. The first
 * instance needs a QCoreApplication, and its event loop has to run before requests are noticed.
 */
#include "ui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

namespace veltro::ui {
namespace {

constexpr QByteArrayView kComeForward = "show\n";
// How long a later start tries to reach the first one, which may be between taking its lock
// and listening.
constexpr int kConnectAttempts = 50;
// Fifty attempts with 100 ms between them give the first start about 5 seconds, plus the time
// spent waiting in the connections themselves.
constexpr std::chrono::milliseconds kConnectPause{100};
constexpr int kWaitMs = 2000;

// Call this only with the lock held, since it removes the socket file, which could otherwise
// belong to a running instance.
void listen(const QString& path, std::function<void()> onOtherStart) {
    // Holding the lock, a socket file of that name is a dead first start's.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) return;
    QObject::connect(server, &QLocalServer::newConnection, server,
                     [server, onOtherStart = std::move(onOtherStart)] {
                         // One signal can stand for several waiting connections, so the queue is
                         // drained.
                         while (QLocalSocket* socket = server->nextPendingConnection()) {
                             QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                              &QObject::deleteLater);
                             const auto read = [socket, onOtherStart] {
                                 if (socket->readAll().contains("show")) onOtherStart();
                             };
                             QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
                             // Bytes that came in before the connect above may have had their
                             // readyRead already, so they are read here.
                             if (socket->bytesAvailable() > 0) read();
                         }
                     });
}

bool askFirstToComeForward(const QString& path) {
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(kWaitMs)) {
            socket.write(kComeForward.data(), kComeForward.size());
            // Success means the message was written, not that the first instance has acted on it.
            const bool sent = socket.waitForBytesWritten(kWaitMs);
            socket.disconnectFromServer();
            if (sent) return true;
        }
        std::this_thread::sleep_for(kConnectPause);
    }
    return false;
}

}  // namespace

// Returns First with the lock held, Other once the running instance has been told, and an error if
// neither works out.
std::expected<InstanceRole, Error> claimInstance(const std::string& folder, const std::string& name,
                                                 std::function<void()> onOtherStart) {
    std::error_code made;
    // A failure is not checked here; it shows up in the open() below, which then has no folder to
    // create the file in.
    std::filesystem::create_directories(folder, made);
    const std::string lockPath = folder + "/" + name + ".lock";
    const QString socketPath = QString::fromStdString(folder + "/" + name + ".socket");
    // Never closed: the lock lasts as long as the process.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(Error::fromErrno("open", lockPath, errno));
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the first
    // instance to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        listen(socketPath, std::move(onOtherStart));
        return InstanceRole::First;
    }
    // Saved before close(), which may change errno.
    const int lockError = errno;
    ::close(fd);
    if (lockError != EWOULDBLOCK)
        return std::unexpected(Error::fromErrno("lock", lockPath, lockError));
    if (!askFirstToComeForward(socketPath))
        return std::unexpected(Error::pathError("connect", socketPath.toStdString(),
                                                "the running window does not answer"));
    return InstanceRole::Other;
}

}  // namespace veltro::ui
