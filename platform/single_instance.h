// One running copy per user session: a lock file held for the life of the process.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace kestro {

class SingleInstance {
  public:
    // The lock lives in `directory` under the name "Vantrel.lock".
    explicit SingleInstance(const QString& directory = DefaultDirectory());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. False only when another live process holds it; a lock left behind by
    // a process that has ended is taken over. Any other failure (an unwritable folder) does
    // not keep the program from running.
    bool Acquire();

    bool IsHeld() const { return m_held; }
    QString LockPath() const;

    // $XDG_RUNTIME_DIR, or the temporary folder when it is not set.
    static QString DefaultDirectory();

  private:
    QString m_directory;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};

}  // namespace kestro
