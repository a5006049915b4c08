// One running copy per user session: a lock file held for the life of the process.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <system_error>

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

    // $XDG_RUNTIME_DIR, or the temporary folder when it is not set.
    static QString DefaultDirectory();

  private:
    QString m_directory;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
    std::error_code m_error;
};

}  // namespace kestro
