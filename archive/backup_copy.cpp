#include "archive/backup_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

namespace kestro {

namespace {

// A file descriptor, closed when it goes.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Adopt(int fd) {
        Reset();
        m_fd = fd;
    }
    // Closes now; the result of close (a delayed write error shows here on some systems).
    int Close() {
        if (m_fd < 0) {
            return 0;
        }
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }
    void Reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

  private:
    int m_fd;
};

// The temporary file of a copy: removed when it goes unless it was renamed into place.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    ~TemporaryFile() {
        m_fd.Reset();
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates a new file `prefix` + six random characters; -1 with errno set on failure.
    int Create(const std::string& prefix) {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device device;
        std::mt19937 random(device());
        std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kLetters)) - 2);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = prefix;
            for (int i = 0; i < 6; ++i) {
                path += kLetters[pick(random)];
            }
            // Mode 0666 less the umask, as a file the user makes himself.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                m_fd.Adopt(fd);
                m_path = std::move(path);
                return fd;
            }
            if (errno != EEXIST) {
                return -1;
            }
        }
        errno = EEXIST;
        return -1;
    }
    int Fd() const { return m_fd.Get(); }
    int Close() { return m_fd.Close(); }
    const std::string& Path() const { return m_path; }
    // The file now has its final name: nothing to remove.
    void Keep() { m_path.clear(); }

  private:
    UniqueFd m_fd;
    std::string m_path;
};

CopyResult Failure(CopyResult result, CopyStatus status, int error) {
    result.status = status;
    result.systemError = error;
    return result;
}

// The status of a failure to create or write the destination.
CopyStatus TargetStatus(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return CopyStatus::TargetFolderMissing;
        case EACCES:
        case EPERM:
        case EROFS:
            return CopyStatus::TargetNotWritable;
        case ENOSPC:
        case EDQUOT:
            return CopyStatus::DiskFull;
        case ENAMETOOLONG:
            return CopyStatus::PathTooLong;
        default:
            return CopyStatus::WriteFailed;
    }
}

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

// Writes all of `data`, retrying after interruptions and short writes.
bool WriteAll(const CopyFileOps& ops, int fd, const char* data, size_t sizeBytes) {
    while (sizeBytes > 0) {
        const ssize_t written = ops.write(fd, data, sizeBytes);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        sizeBytes -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

CopyFileOps SystemCopyFileOps() {
    return {[](int fd, const void* data, size_t sizeBytes) { return ::write(fd, data, sizeBytes); },
            [](int fd) { return ::fsync(fd); }};
}

std::string CopyTemporaryPrefix(const std::string& destinationPath) {
    const std::string folder = FolderOf(destinationPath);
    return (folder == "/" ? std::string() : folder) + "/." + NameOf(destinationPath) + ".part-";
}

CopyResult CopyRecordingFile(const std::string& sourcePath, const std::string& destinationPath,
                             std::stop_token stop, const CopyProgress& progress,
                             const CopyFileOps& ops) {
    CopyResult result;
    if (sourcePath.empty()) {
        return Failure(result, CopyStatus::NoSource, 0);
    }
    UniqueFd source(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.Valid()) {
        const int error = errno;
        return Failure(result,
                       error == ENOENT ? CopyStatus::SourceMissing : CopyStatus::SourceUnreadable,
                       error);
    }
    struct stat sourceInfo {};
    if (::fstat(source.Get(), &sourceInfo) != 0) {
        return Failure(result, CopyStatus::SourceUnreadable, errno);
    }
    if (!S_ISREG(sourceInfo.st_mode)) {
        return Failure(result, CopyStatus::SourceUnreadable, EISDIR);
    }
    result.totalBytes = static_cast<uint64_t>(sourceInfo.st_size);
    ::posix_fadvise(source.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    if (stop.stop_requested()) {
        return Failure(result, CopyStatus::Cancelled, 0);
    }
    TemporaryFile temporary;
    if (temporary.Create(CopyTemporaryPrefix(destinationPath)) < 0) {
        const int error = errno;
        return Failure(result, TargetStatus(error), error);
    }

    std::vector<char> buffer(kCopyChunkBytes);
    uint64_t reportedPerMille = 0;
    bool reportedOnce = false;
    const auto report = [&](bool last) {
        if (!progress) {
            return;
        }
        const uint64_t perMille =
            result.totalBytes == 0 ? 1000 : result.copiedBytes * 1000 / result.totalBytes;
        if (last || !reportedOnce || perMille != reportedPerMille) {
            progress(result.copiedBytes, result.totalBytes);
            reportedPerMille = perMille;
            reportedOnce = true;
        }
    };
    for (;;) {
        if (stop.stop_requested()) {
            return Failure(result, CopyStatus::Cancelled, 0);
        }
        const ssize_t got = ::read(source.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failure(result, CopyStatus::SourceUnreadable, errno);
        }
        if (got == 0) {
            break;
        }
        if (!WriteAll(ops, temporary.Fd(), buffer.data(), static_cast<size_t>(got))) {
            const int error = errno;
            return Failure(result, TargetStatus(error), error);
        }
        result.copiedBytes += static_cast<uint64_t>(got);
        report(false);
    }
    if (stop.stop_requested()) {
        return Failure(result, CopyStatus::Cancelled, 0);
    }
    // On the disk before it takes the destination's name.
    if (ops.fsync(temporary.Fd()) != 0 || temporary.Close() != 0) {
        const int error = errno;
        return Failure(result, TargetStatus(error), error);
    }
    if (::rename(temporary.Path().c_str(), destinationPath.c_str()) != 0) {
        const int error = errno;
        return Failure(result, TargetStatus(error), error);
    }
    temporary.Keep();
    // The new name on the disk too; the copy is complete either way.
    UniqueFd folder(::open(FolderOf(destinationPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) {
        ::fsync(folder.Get());
    }
    report(true);
    return result;
}

}  // namespace kestro
