// One running copy per user session: a lock file held for the life of the process. The copy
// that holds it also listens on a Unix socket beside the lock, through which a later copy
// hands over the recordings it was started with instead of running itself.
#pragma once

#include <QLockFile>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class QSocketNotifier;

namespace kestro {

class SingleInstance {
  public:
    // The lock lives in `directory` under the name "Vantrel.lock".
    explicit SingleInstance(const QString& directory = DefaultDirectory());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Result {
        Held,          // this process holds the lock
        OtherCopy,     // another live process holds it
        CannotCreate,  // the lock file cannot be created (see Error())
    };

    // Takes the lock. A lock left behind by a process that has ended is taken over; a
    // missing folder is created first.
    Result Acquire();

    bool IsHeld() const { return m_held; }
    // Why the lock file could not be created, after Acquire gave CannotCreate.
    std::error_code Error() const { return m_error; }
    QString LockPath() const;
    // The hand-over socket, "Vantrel.socket" beside the lock.
    QString SocketPath() const;

    // Paths handed over by a later copy (the file system's bytes, absolute).
    using HandOverReceiver = std::function<void(std::vector<std::string> paths)>;
    // While the lock is held: listens on the hand-over socket (a socket left by an ended
    // copy is replaced). `receiver` runs on this thread's event loop, once per hand-over,
    // before the later copy is answered. False (with Error()) when the socket cannot be made;
    // later copies are then refused as before.
    bool Listen(HandOverReceiver receiver);
    bool IsListening() const { return m_listenFd >= 0; }

    // A later copy: gives `paths` to the copy listening in `directory` and waits at most
    // `timeout_ms` for its answer. True once that copy has taken them; false with `error`
    // when no copy listens or it does not answer in time.
    static bool HandOver(const QString& directory, const std::vector<std::string>& paths,
                         int timeout_ms, std::error_code& error);

    // $XDG_RUNTIME_DIR, or the temporary folder when it is not set.
    static QString DefaultDirectory();

  private:
    // One later copy's connection, read until it closes its side.
    struct Connection {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        std::string bytes;
    };
    void OnConnectionWaiting();
    void OnConnectionReadable(int fd);
    void CloseConnection(int fd);

    QString m_directory;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
    std::error_code m_error;
    // The hand-over socket and its connections: used on the thread that called Listen only.
    int m_listenFd = -1;
    std::unique_ptr<QSocketNotifier> m_listenNotifier;
    std::map<int, Connection> m_connections;
    std::vector<std::unique_ptr<QSocketNotifier>> m_retiredNotifiers;  // of closed connections
    HandOverReceiver m_receiver;
};

}  // namespace kestro
