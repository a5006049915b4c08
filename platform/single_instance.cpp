#include "platform/single_instance.h"

#include <QDir>

namespace kestro {

namespace {
constexpr char kLockName[] = "Vantrel.lock";
}

SingleInstance::SingleInstance(const QString& directory) : directory_(directory) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::LockPath() const {
    return QDir(directory_).filePath(QString::fromLatin1(kLockName));
}

bool SingleInstance::Acquire() {
    if (held_) {
        return true;
    }
    lock_ = std::make_unique<QLockFile>(LockPath());
    // The first copy may run for days: only a dead owner makes the lock stale, never age.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        held_ = true;
        return true;
    }
    return lock_->error() != QLockFile::LockFailedError;
}

QString SingleInstance::DefaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return runtime;
    }
    return QDir::tempPath();
}

}  // namespace kestro
