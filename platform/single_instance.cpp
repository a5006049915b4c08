#include "platform/single_instance.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace kestro {

namespace {
constexpr char kLockName[] = "Vantrel.lock";
}

SingleInstance::SingleInstance(const QString& directory) : m_directory(directory) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::LockPath() const {
    return QDir(m_directory).filePath(QString::fromLatin1(kLockName));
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
    if (m_lock->tryLock(0)) {
        m_held = true;
        return Result::Held;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        return Result::OtherCopy;
    }
    // QLockFile tells no more than "permission" or "unknown": ask the system for the reason.
    const QByteArray path = QFile::encodeName(LockPath());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const int openError = errno;
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.constData());  // the probe's own file
    }
    if (fd >= 0 || openError == EEXIST) {
        m_error = std::make_error_code(m_lock->error() == QLockFile::PermissionError
                                           ? std::errc::permission_denied
                                           : std::errc::io_error);
    } else {
        m_error = std::error_code(openError, std::generic_category());
    }
    return Result::CannotCreate;
}

QString SingleInstance::DefaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return runtime;
    }
    return QDir::tempPath();
}

}  // namespace kestro
