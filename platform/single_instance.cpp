/*
 * Lets one process hold a lock file and take paths from later ones. Acquire must give Held before
 * Listen does anything; Listen then binds a Unix socket whose notifier calls OnConnectionWaiting,
 * which gives each accepted connection a notifier that calls OnConnectionReadable. A connection's
 * bytes collect in m_connections until the sender shuts down its side; then the paths go to the
 * receiver, one answer byte goes back and the connection is closed. HandOver is the sender's side
 * of this exchange and uses no object state.
 */
#include "platform/single_instance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace kestro {

namespace {
constexpr char kLockName[] = "Vantrel.lock";
constexpr char kSocketName[] = "Vantrel.socket";
// A hand-over is a few paths; anything longer is not one.
constexpr size_t kMaxHandOverBytes = 1 << 20;
// The listening copy's answer once it has taken the paths.
constexpr char kTakenAnswer = 'k';

// Closes a descriptor at the end of a scope unless released.
class FdCloser {
  public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

std::error_code LastError() {
    return std::error_code(errno, std::generic_category());
}

// The socket's address; false when the path does not fit.
bool SocketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The zero byte that memset left after the name must fit as well, hence ">=": a name as long
    // as the array is refused, one a byte shorter is taken.
    if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

// Paths each ended by a zero byte.
std::vector<std::string> SplitPaths(const std::string& bytes) {
    // "/a\0/b\0" is cut at 2 and 5 into "/a" and "/b". Bytes after the last zero are dropped, so a
    // message cut off in mid-path does not yield a shortened path; empty entries are skipped.
    std::vector<std::string> paths;
    size_t start = 0;
    for (size_t end = bytes.find('\0'); end != std::string::npos;
         start = end + 1, end = bytes.find('\0', start)) {
        if (end > start) {
            paths.push_back(bytes.substr(start, end - start));
        }
    }
    return paths;
}
}  // namespace

SingleInstance::SingleInstance(const QString& directory) : m_directory(directory) {}

SingleInstance::~SingleInstance() {
    // Each notifier goes before its descriptor is closed, as it must not watch a number the system
    // may hand out again. m_lock is a member and is released after this body, so no later copy can
    // have bound its own socket by the time of the unlink.
    for (auto& [fd, connection] : m_connections) {
        connection.notifier.reset();
        ::close(fd);
    }
    // Set only when Listen succeeded, so a copy that found another one running leaves that copy's
    // socket alone.
    if (m_listenFd >= 0) {
        m_listenNotifier.reset();
        ::close(m_listenFd);
        // Still the lock's holder: the socket is this copy's own.
        ::unlink(QFile::encodeName(SocketPath()).constData());
    }
}

QString SingleInstance::LockPath() const {
    return QDir(m_directory).filePath(QString::fromLatin1(kLockName));
}

QString SingleInstance::SocketPath() const {
    return QDir(m_directory).filePath(QString::fromLatin1(kSocketName));
}

SingleInstance::Result SingleInstance::Acquire() {
    if (m_held) {
        return Result::Held;
    }
    m_error.clear();
    const std::filesystem::path folder(QFile::encodeName(m_directory).toStdString());
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error || !std::filesystem::is_directory(folder)) {
            m_error = error ? error : std::make_error_code(std::errc::not_a_directory);
            return Result::CannotCreate;
        }
    }
    m_lock = std::make_unique<QLockFile>(LockPath());
    // The first copy may run for days: only a dead owner makes the lock stale, never age.
    m_lock->setStaleLockTime(0);
    // A wait of 0 makes this a single try, so a later copy learns at once that it is not the
    // first.
    if (m_lock->tryLock(0)) {
        m_held = true;
        return Result::Held;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        return Result::OtherCopy;
    }
    // QLockFile tells no more than "permission" or "unknown": ask the system for the reason.
    const QByteArray path = QFile::encodeName(LockPath());
    // O_EXCL makes the probe fail with EEXIST when a lock file is there, so the unlink below is
    // reached only for a file the probe created itself.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Saved at once, since close() and unlink() may change errno.
    const int openError = errno;
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.constData());  // the probe's own file
    }
    // The probe found no reason of its own, so QLockFile's coarse error is translated; otherwise
    // the probe's errno, such as EROFS or ENOSPC, says more.
    if (fd >= 0 || openError == EEXIST) {
        m_error = std::make_error_code(m_lock->error() == QLockFile::PermissionError
                                           ? std::errc::permission_denied
                                           : std::errc::io_error);
    } else {
        m_error = std::error_code(openError, std::generic_category());
    }
    return Result::CannotCreate;
}

bool SingleInstance::Listen(HandOverReceiver receiver) {
    // Without the lock the result is false and m_error stays as it was; a second call while
    // listening gives true and keeps the first receiver.
    if (!m_held || m_listenFd >= 0) {
        return m_listenFd >= 0;
    }
    sockaddr_un address;
    if (!SocketAddress(SocketPath(), address)) {
        m_error = std::make_error_code(std::errc::filename_too_long);
        return false;
    }
    FdCloser fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        m_error = LastError();
        return false;
    }
    // The lock is held, so a socket of that name was left by a copy that has ended.
    ::unlink(address.sun_path);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), 8) != 0) {
        m_error = LastError();
        return false;
    }
    m_receiver = std::move(receiver);
    // Only a socket that is bound and listening becomes m_listenFd; on the failure paths above, fd
    // closes it.
    m_listenFd = fd.release();
    m_listenNotifier = std::make_unique<QSocketNotifier>(m_listenFd, QSocketNotifier::Read);
    QObject::connect(m_listenNotifier.get(), &QSocketNotifier::activated, m_listenNotifier.get(),
                     [this] { OnConnectionWaiting(); });
    return true;
}

void SingleInstance::OnConnectionWaiting() {
    // This runs from the listening notifier's signal, not from that of a retired notifier, so
    // those can be deleted now.
    m_retiredNotifiers.clear();
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;  // none waiting (EAGAIN), or it went away before it was taken
        }
        Connection& connection = m_connections[fd];
        connection.fd = fd;
        connection.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(connection.notifier.get(), &QSocketNotifier::activated,
                         connection.notifier.get(), [this, fd] { OnConnectionReadable(fd); });
    }
}

void SingleInstance::OnConnectionReadable(int fd) {
    auto it = m_connections.find(fd);
    if (it == m_connections.end()) {
        return;
    }
    Connection& connection = it->second;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            connection.bytes.append(buffer, static_cast<size_t>(got));
            // Checked after each block, so at most one 4096-byte block beyond the limit of 1048576
            // bytes is held. The connection is closed without an answer, which makes HandOver
            // return false in the sender.
            if (connection.bytes.size() > kMaxHandOverBytes) {
                CloseConnection(fd);
                return;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;  // more to come
        }
        break;  // the later copy closed its side (or the connection broke)
    }
    std::vector<std::string> paths = SplitPaths(connection.bytes);
    if (!paths.empty() && m_receiver) {
        m_receiver(std::move(paths));
        ::send(fd, &kTakenAnswer, 1, MSG_NOSIGNAL);
    }
    CloseConnection(fd);
}

void SingleInstance::CloseConnection(int fd) {
    auto it = m_connections.find(fd);
    if (it == m_connections.end()) {
        return;
    }
    // Called from the notifier's own signal: it is kept, disabled, until the next connection
    // or the end.
    it->second.notifier->setEnabled(false);
    m_retiredNotifiers.push_back(std::move(it->second.notifier));
    ::close(fd);
    m_connections.erase(it);
}

bool SingleInstance::HandOver(const QString& directory, const std::vector<std::string>& paths,
                              int timeout_ms, std::error_code& error) {
    // An empty `paths` sends nothing, gets no answer byte back and ends as connection_refused.
    error.clear();
    sockaddr_un address;
    if (!SocketAddress(QDir(directory).filePath(QString::fromLatin1(kSocketName)), address)) {
        error = std::make_error_code(std::errc::filename_too_long);
        return false;
    }
    FdCloser fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = LastError();
        return false;
    }
    std::string message;
    for (const std::string& path : paths) {
        message += path;
        message += '\0';
    }
    // send() may take only part of the message, so the loop goes on from `sent`. MSG_NOSIGNAL
    // turns a closed peer into an EPIPE error instead of a SIGPIPE, which by default ends the
    // process.
    for (size_t sent = 0; sent < message.size();) {
        const ssize_t n =
            ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = LastError();
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd.get(), SHUT_WR);
    // The shutdown above is what the listener's read() sees as the end of the message; without it
    // the listener would go on waiting for more and not answer. The reading side stays open for
    // the answer.
    pollfd waiting{fd.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&waiting, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    char answer = 0;
    // A readable socket may just mean that the listener closed it: read() then gives 0, and that
    // counts as refused.
    if (ready <= 0 || ::read(fd.get(), &answer, 1) != 1 || answer != kTakenAnswer) {
        error = ready == 0 ? std::make_error_code(std::errc::timed_out)
                           : std::make_error_code(std::errc::connection_refused);
        return false;
    }
    return true;
}

QString SingleInstance::DefaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return runtime;
    }
    return QDir::tempPath();
}

}  // namespace kestro
