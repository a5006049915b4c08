#include "platform/single_instance.h"

#include <QDir>

namespace kestro {

namespace {
constexpr char kLockName[] = "Vantrel.lock";
}

SingleInstance::SingleInstance(const QString& directory) : m_directory(directory) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::LockPath() const {
    return QDir(m_directory).filePath(QString::fromLatin1(kLockName));
}

bool SingleInstance::Acquire() {
    if (m_held) {
        return true;
    }
    m_lock = std::make_unique<QLockFile>(LockPath());
    // The first copy may run for days: only a dead owner makes the lock stale, never age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_held = true;
        return true;
    }
    return m_lock->error() != QLockFile::LockFailedError;
}

QString SingleInstance::DefaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return runtime;
    }
    return QDir::tempPath();
}

}  // namespace kestro
