/*
 * Copies one recording in chunks into an AtomicFile and reports how it went. CopyRecordingFile
 * opens and identifies the source, checks the destination, creates the copy, fills it, flushes it
 * and only then commits it under its final name; this order keeps an unfinished copy from ever
 * carrying that name. One CopyResult gathers the byte counts along the way, and the failure paths
 * return it through Failure, with the error number taken before another call can change it.
 */
#include "archive/backup_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/atomic_file.h"

namespace kestro {

namespace {

// The source file, closed when it goes.
class SourceFile {
  public:
    explicit SourceFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~SourceFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy of this object would close the same descriptor a second time.
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

  private:
    const int m_fd;
};

// Takes the result by value, so the byte counts reached before the failure are kept.
CopyResult Failure(CopyResult result, CopyStatus status, int error) {
    result.status = status;
    result.systemError = error;
    return result;
}

// The result for a destination that cannot be written or named.
CopyResult TargetFailure(const CopyResult& result, const TargetCheck& check) {
    switch (check.fault) {
        case TargetFault::None:
            break;
        case TargetFault::Exists:
            return Failure(result, CopyStatus::TargetExists, EEXIST);
        case TargetFault::Source:
            // No system call failed here, so there is no error number to pass on.
            return Failure(result, CopyStatus::TargetIsSource, 0);
        case TargetFault::Folder:
            // What renaming onto a folder answers: nothing more to say than the error.
            return Failure(result, CopyStatus::WriteFailed, EISDIR);
        case TargetFault::System:
            return Failure(result, TargetStatusOf<CopyStatus>(check.error), check.error);
    }
    return result;
}

// Writes all of `data`, retrying after interruptions and short writes.
bool WriteAll(const CopyFileOps& ops, int fd, const char* data, size_t sizeBytes) {
    // A short write moves the pointer on and tries the rest: if 300000 bytes of a 1048576 byte
    // chunk are taken, the next call offers the remaining 748576.
    while (sizeBytes > 0) {
        const ssize_t written = ops.write(fd, data, sizeBytes);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            // A write that returns 0 sets no errno. Setting one gives the caller a reason, and
            // giving up keeps the loop from spinning.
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

CopyResult CopyRecordingFile(const std::string& sourcePath, const std::string& destinationPath,
                             ExistingFile existing, std::stop_token stop,
                             const CopyProgress& progress, const CopyFileOps& ops) {
    CopyResult result;
    if (sourcePath.empty()) {
        return Failure(result, CopyStatus::NoSource, 0);
    }
    const SourceFile source(sourcePath);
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
    // Opening a folder for reading succeeds, so the type has to be checked separately.
    if (!S_ISREG(sourceInfo.st_mode)) {
        return Failure(result, CopyStatus::SourceUnreadable, EISDIR);
    }
    // Device and inode come from the open descriptor and identify the file itself, whatever path
    // or link leads to it.
    const FileIdentity sourceIdentity{true, sourceInfo.st_dev, sourceInfo.st_ino};
    result.totalBytes = static_cast<uint64_t>(sourceInfo.st_size);
    ::posix_fadvise(source.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // Checked before the destination is touched, so an early cancel creates nothing.
    if (stop.stop_requested()) {
        return Failure(result, CopyStatus::Cancelled, 0);
    }
    const bool replace = existing == ExistingFile::Replace;
    // Before anything is written: the recording itself, a folder, a file kept.
    if (const TargetCheck check = CheckTargets({destinationPath}, sourceIdentity, replace);
        !check.ok()) {
        return TargetFailure(result, check);
    }
    AtomicFile copy(destinationPath);
    if (const int error = copy.Create()) {
        return Failure(result, TargetStatusOf<CopyStatus>(error), error);
    }

    std::vector<char> buffer(kCopyChunkBytes);
    uint64_t reportedPerMille = 0;
    bool reportedOnce = false;
    const auto report = [&](bool last) {
        if (!progress) {
            return;
        }
        // An empty source counts as complete, which also avoids dividing by zero. With a 4 GiB
        // source (4096 chunks) the first chunk is reported because nothing was yet, chunks 2 to 4
        // still give 0 and stay silent, and chunk 5 gives 5000 / 4096 = 1 and is reported.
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
            // Goes back through the stop check, so a signal cannot delay a cancel.
            if (errno == EINTR) {
                continue;
            }
            return Failure(result, CopyStatus::SourceUnreadable, errno);
        }
        // The end of the file ends the copy, not totalBytes, which is only the size seen at the
        // start.
        if (got == 0) {
            break;
        }
        if (!WriteAll(ops, copy.fd(), buffer.data(), static_cast<size_t>(got))) {
            const int error = errno;
            return Failure(result, TargetStatusOf<CopyStatus>(error), error);
        }
        result.copiedBytes += static_cast<uint64_t>(got);
        report(false);
    }
    // Catches a request made during the last chunk. After this the token is not looked at again,
    // so the flush and the commit run to their end.
    if (stop.stop_requested()) {
        return Failure(result, CopyStatus::Cancelled, 0);
    }
    // On the disk before it takes the destination's name.
    if (ops.fsync(copy.fd()) != 0) {
        const int error = errno;
        return Failure(result, TargetStatusOf<CopyStatus>(error), error);
    }
    // The commit gets the replace choice and the source's identity again, because the destination
    // may have changed since the first check.
    AtomicFile* const files[] = {&copy};
    if (const TargetCheck committed = CommitAll(files, 1, replace, sourceIdentity);
        !committed.ok()) {
        return TargetFailure(result, committed);
    }
    // Forced, since the last chunk may already have reported the full share; for an empty source
    // this is the only report.
    report(true);
    return result;
}

}  // namespace kestro
