#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace kestro {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TargetCheck Refused(TargetFault fault, int error, const std::string& path) {
    return TargetCheck{fault, error, path};
}

}  // namespace

WriteFault WriteFaultOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return WriteFault::FolderMissing;
        case EACCES:
        case EPERM:
        case EROFS:
            return WriteFault::NotWritable;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return WriteFault::DiskFull;
        case ENAMETOOLONG:
            return WriteFault::PathTooLong;
        default:
            return WriteFault::Other;
    }
}

std::string TemporaryPrefix(const std::string& finalPath) {
    const std::string folder = FolderOf(finalPath);
    return (folder == "/" ? std::string() : folder) + "/." + NameOf(finalPath) + ".part-";
}

namespace {

// A random name for a hidden file beside `finalPath`.
std::string RandomHiddenName(const std::string& finalPath) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kLetters)) - 2);
    std::string path = TemporaryPrefix(finalPath);
    for (int i = 0; i < 6; ++i) {
        path += kLetters[pick(random)];
    }
    return path;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` names the file open as `fd` (not following a last link).
bool NamesFile(const std::string& path, int fd) {
    struct stat byName {};
    struct stat byFd {};
    return ::lstat(path.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0 && SameFile(byName, byFd);
}

}  // namespace

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        return EEXIST;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

// Gives the unnamed file open as `fd` the name `path`; never replaces (EEXIST).
int LinkUnnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    const int error = errno;
    if (error == EEXIST) {
        return EEXIST;
    }
    // Without /proc: a process with the right to read any file may link the descriptor itself.
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    return errno == EEXIST ? EEXIST : error;
}

void FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool IsSource(const FileIdentity& target, const FileIdentity& source) {
    return target.known && source.known && target.device == source.device &&
           target.inode == source.inode;
}

}  // namespace

FileIdentity IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {true, info.st_dev, info.st_ino};
}

FileIdentity IdentityOfOpenFile(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {};
    }
    return {true, info.st_dev, info.st_ino};
}

TargetCheck CheckTargets(const std::vector<std::string>& finalPaths, const FileIdentity& source,
                         bool replace) {
    for (const std::string& path : finalPaths) {
        if (IsSource(IdentityOf(path), source)) {
            return Refused(TargetFault::Source, 0, path);
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return Refused(TargetFault::System, errno, path);
        }
        if (S_ISDIR(info.st_mode)) {
            return Refused(TargetFault::Folder, EISDIR, path);
        }
        if (!replace) {
            return Refused(TargetFault::Exists, EEXIST, path);
        }
    }
    return {};
}

AtomicFile::AtomicFile(std::string finalPath) : m_finalPath(std::move(finalPath)) {}

AtomicFile::~AtomicFile() {
    if (!m_committed && !m_hiddenPath.empty() && m_fd >= 0 && NamesFile(m_hiddenPath, m_fd)) {
        ::unlink(m_hiddenPath.c_str());
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int AtomicFile::Create() {
    const std::string folder = FolderOf(m_finalPath);
    // Mode 0666 less the umask, as a file the user makes himself.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // The writers open it again by its /proc name, and without /proc it could not be
        // linked by an unprivileged process: then it is a named temporary after all.
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        struct stat byName {};
        struct stat byFd {};
        if (::stat(self.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0 &&
            SameFile(byName, byFd)) {
            m_fd = fd;
            m_unnamed = true;
            m_temporaryPath = std::move(self);
            return 0;
        }
        ::close(fd);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) {
        // EOPNOTSUPP: a file system without unnamed files (FAT, exFAT, some network mounts);
        // EISDIR, EINVAL: a kernel or file system that does not know the flag.
        return errno;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = RandomHiddenName(m_finalPath);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_hiddenPath = path;
            m_temporaryPath = std::move(path);
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

void AtomicFile::SetFinalName(const std::string& name) {
    if (!m_committed && !m_placed) {
        m_finalPath = FolderOf(m_finalPath) + "/" + name;
    }
}

int AtomicFile::Flush() {
    if (m_fd < 0) {
        return EBADF;
    }
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

// The steps of CommitAll on one target.
class FileCommit {
  public:
    // Gives `target` its final name. 0 or errno; on a failure the folder is as before.
    static int Place(AtomicFile& target, bool replace) {
        if (target.m_unnamed && target.m_hiddenPath.empty()) {
            if (!replace) {
                // linkat never replaces: the no-replace commit as such.
                const int error = LinkUnnamed(target.m_fd, target.m_finalPath);
                target.m_placed = error == 0;
                return error;
            }
            // A name first, which rename can then exchange with an older file.
            int error = EEXIST;
            for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
                std::string hidden = RandomHiddenName(target.m_finalPath);
                error = LinkUnnamed(target.m_fd, hidden);
                if (error == 0) {
                    target.m_hiddenPath = std::move(hidden);
                }
            }
            if (error != 0) {
                return error;
            }
        }
        const std::string& hidden = target.m_hiddenPath;
        const std::string& final = target.m_finalPath;
        int error = 0;
        if (!replace) {
            error = RenameNoReplace(hidden, final);
        } else {
            struct stat info {};
            if (::lstat(final.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                return EISDIR;  // an exchange would put the file where the folder is
            }
            if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, final.c_str(), RENAME_EXCHANGE) ==
                0) {
                // The older file now has the hidden name: kept until the job is complete.
                target.m_backupPath = hidden;
                target.m_hiddenPath.clear();
                target.m_placed = true;
                return 0;
            }
            error = errno;
            if (error == ENOENT) {
                error = RenameNoReplace(hidden, final);  // no older file
            } else if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
                // No exchange on this file system: the older file moves aside first.
                std::string backup = RandomHiddenName(final);
                error = RenameNoReplace(final, backup);
                if (error == ENOENT) {
                    error = RenameNoReplace(hidden, final);
                } else if (error == 0) {
                    error = RenameNoReplace(hidden, final);
                    if (error != 0) {
                        ::rename(backup.c_str(), final.c_str());
                    } else {
                        target.m_backupPath = std::move(backup);
                    }
                }
            }
        }
        if (error == 0) {
            target.m_hiddenPath.clear();
            target.m_placed = true;
        }
        return error;
    }

    // Takes a placed target's final name back: the older file returns, or the name goes.
    static void Undo(AtomicFile& target) {
        if (!target.m_placed) {
            return;
        }
        if (!target.m_backupPath.empty()) {
            ::rename(target.m_backupPath.c_str(), target.m_finalPath.c_str());
            target.m_backupPath.clear();
        } else if (NamesFile(target.m_finalPath, target.m_fd)) {
            ::unlink(target.m_finalPath.c_str());
        }
        target.m_placed = false;
    }

    // Every target is in place: the older files go.
    static void Complete(AtomicFile& target) {
        if (!target.m_backupPath.empty()) {
            ::unlink(target.m_backupPath.c_str());
            target.m_backupPath.clear();
        }
        target.m_placed = false;
        target.m_committed = true;
    }
};

TargetCheck CommitAll(AtomicFile* const* files, size_t count, bool replace,
                      const FileIdentity& source) {
    for (size_t i = 0; i < count; ++i) {
        if (const int error = files[i]->Flush()) {
            return Refused(TargetFault::System, error, files[i]->finalPath());
        }
    }
    std::vector<std::string> folders;
    TargetCheck failure;
    size_t placed = 0;
    for (; placed < count; ++placed) {
        AtomicFile& file = *files[placed];
        // Looked at again right before: the source is never replaced, whatever happened in
        // the folder while the job ran.
        if (IsSource(IdentityOf(file.finalPath()), source)) {
            failure = Refused(TargetFault::Source, 0, file.finalPath());
            break;
        }
        if (const int error = FileCommit::Place(file, replace)) {
            if (error == EEXIST && !replace) {
                failure = Refused(TargetFault::Exists, EEXIST, file.finalPath());
            } else if (error == EISDIR) {
                failure = Refused(TargetFault::Folder, EISDIR, file.finalPath());
            } else {
                failure = Refused(TargetFault::System, error, file.finalPath());
            }
            break;
        }
        const std::string folder = FolderOf(file.finalPath());
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    if (placed < count) {
        while (placed > 0) {
            FileCommit::Undo(*files[--placed]);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            FileCommit::Complete(*files[i]);
        }
    }
    // The names on the disk too; the files are complete either way.
    for (const std::string& folder : folders) {
        FlushFolder(folder);
    }
    return failure;
}

}  // namespace kestro
