#include "export/output_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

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

std::string AvErrorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

// An FFmpeg error that carries a system error number.
bool IsSystemError(int averror, int& error) {
    if (averror >= 0 || averror <= -4096) {
        return false;  // FFmpeg's own codes are tags far below -4096
    }
    error = AVUNERROR(averror);
    return true;
}

}  // namespace

ExportStatus StatusForTargetError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ExportStatus::TargetFolderMissing;
        case EACCES:
        case EPERM:
        case EROFS:
            return ExportStatus::TargetNotWritable;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ExportStatus::DiskFull;
        case ENAMETOOLONG:
            return ExportStatus::PathTooLong;
        default:
            return ExportStatus::WriteFailed;
    }
}

ExportResult ExportFailure(ExportStatus status, int error, std::string detail) {
    ExportResult result;
    result.status = status;
    result.systemError = error;
    result.detail = std::move(detail);
    return result;
}

ExportResult FailureFromAv(int averror, bool writing, ExportStatus otherwise,
                           const std::string& what) {
    int error = 0;
    if (writing && IsSystemError(averror, error)) {
        return ExportFailure(StatusForTargetError(error), error, what);
    }
    return ExportFailure(otherwise, IsSystemError(averror, error) ? error : 0,
                         what + ": " + AvErrorText(averror));
}

std::string ExportTemporaryPrefix(const std::string& finalPath) {
    const std::string folder = FolderOf(finalPath);
    return (folder == "/" ? std::string() : folder) + "/." + NameOf(finalPath) + ".part-";
}

namespace {

// A random name for a hidden file beside `finalPath`.
std::string RandomHiddenName(const std::string& finalPath) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kLetters)) - 2);
    std::string path = ExportTemporaryPrefix(finalPath);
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

// rename without replacing: EEXIST when `to` exists. File systems without RENAME_NOREPLACE
// (some network mounts) get a hard link, and without hard links a look before the rename.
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

ExportResult CheckTargets(const std::vector<std::string>& finalPaths, const FileIdentity& source,
                          bool replace) {
    for (const std::string& path : finalPaths) {
        if (IsSource(IdentityOf(path), source)) {
            return ExportFailure(ExportStatus::InvalidRequest, 0,
                                 "the target is the recording being exported: " + path);
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            const int error = errno;
            return ExportFailure(StatusForTargetError(error), error, path);
        }
        if (S_ISDIR(info.st_mode)) {
            return ExportFailure(ExportStatus::InvalidRequest, EISDIR,
                                 "the target is a folder, not a file: " + path);
        }
        if (!replace) {
            return ExportFailure(ExportStatus::TargetExists, EEXIST, path);
        }
    }
    return {};
}

TemporaryTarget::TemporaryTarget(std::string finalPath) : m_finalPath(std::move(finalPath)) {}

TemporaryTarget::~TemporaryTarget() {
    if (!m_committed && !m_hiddenPath.empty() && m_fd >= 0 && NamesFile(m_hiddenPath, m_fd)) {
        ::unlink(m_hiddenPath.c_str());
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int TemporaryTarget::Create() {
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

int TemporaryTarget::Flush() {
    if (m_fd < 0) {
        return EBADF;
    }
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

// The steps of CommitAll on one target.
class TargetCommit {
  public:
    // Gives `target` its final name. 0 or errno; on a failure the folder is as before.
    static int Place(TemporaryTarget& target, bool replace) {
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
                // The older file now has the hidden name: kept until the export is complete.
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
    static void Undo(TemporaryTarget& target) {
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
    static void Complete(TemporaryTarget& target) {
        if (!target.m_backupPath.empty()) {
            ::unlink(target.m_backupPath.c_str());
            target.m_backupPath.clear();
        }
        target.m_placed = false;
        target.m_committed = true;
    }
};

ExportResult CommitAll(TemporaryTarget* const* targets, size_t count, bool replace,
                       const FileIdentity& source) {
    for (size_t i = 0; i < count; ++i) {
        if (const int error = targets[i]->Flush()) {
            return ExportFailure(StatusForTargetError(error), error, targets[i]->finalPath());
        }
    }
    std::vector<std::string> folders;
    ExportResult failure;
    size_t placed = 0;
    for (; placed < count; ++placed) {
        TemporaryTarget& target = *targets[placed];
        // Looked at again right before: the recording is never replaced, whatever happened
        // in the folder while the export ran.
        if (IsSource(IdentityOf(target.finalPath()), source)) {
            failure =
                ExportFailure(ExportStatus::InvalidRequest, 0,
                              "the target is the recording being exported: " + target.finalPath());
            break;
        }
        if (const int error = TargetCommit::Place(target, replace)) {
            if (error == EEXIST && !replace) {
                failure = ExportFailure(ExportStatus::TargetExists, EEXIST, target.finalPath());
            } else if (error == EISDIR) {
                failure =
                    ExportFailure(ExportStatus::InvalidRequest, EISDIR,
                                  "the target is a folder, not a file: " + target.finalPath());
            } else {
                failure = ExportFailure(StatusForTargetError(error), error, target.finalPath());
            }
            break;
        }
        const std::string folder = FolderOf(target.finalPath());
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    if (placed < count) {
        while (placed > 0) {
            TargetCommit::Undo(*targets[--placed]);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            TargetCommit::Complete(*targets[i]);
        }
    }
    // The names on the disk too; the files are complete either way.
    for (const std::string& folder : folders) {
        FlushFolder(folder);
    }
    return failure;
}

DiskFlusher::DiskFlusher() : m_thread([this] { Work(); }) {}

DiskFlusher::~DiskFlusher() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_changed.notify_all();
    }
    m_thread.join();
}

void DiskFlusher::Request(int fd) {
    std::lock_guard lock(m_lock);
    if (std::find(m_queued.begin(), m_queued.end(), fd) == m_queued.end()) {
        m_queued.push_back(fd);
        m_changed.notify_all();
    }
}

int DiskFlusher::Forget(int fd) {
    std::unique_lock lock(m_lock);
    m_queued.erase(std::remove(m_queued.begin(), m_queued.end(), fd), m_queued.end());
    m_changed.wait(lock, [&] { return m_flushing != fd; });
    int error = 0;
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->fd == fd) {
            error = it->error;
            m_failures.erase(it);
            break;
        }
    }
    return error;
}

void DiskFlusher::Work() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_queued.empty(); });
        if (m_stopping) {
            return;
        }
        const int fd = m_queued.front();
        m_queued.erase(m_queued.begin());
        m_flushing = fd;
        lock.unlock();
        const int error = ::fdatasync(fd) == 0 ? 0 : errno;
        lock.lock();
        m_flushing = -1;
        if (error != 0 && std::none_of(m_failures.begin(), m_failures.end(),
                                       [&](const Failure& f) { return f.fd == fd; })) {
            m_failures.push_back({fd, error});
        }
        m_changed.notify_all();
    }
}

namespace {

// Direct I/O wants buffers, offsets and lengths in multiples of this.
constexpr int64_t kDirectAlign = 4096;
// Bytes of one block of a BlockFile, and blocks per file (one filled, the rest queued).
constexpr size_t kBlockBytes = 2 << 20;
constexpr size_t kBlocksPerFile = 4;

int64_t AlignUp(int64_t value) {
    return (value + kDirectAlign - 1) / kDirectAlign * kDirectAlign;
}

}  // namespace

BlockFile::~BlockFile() {
    Stop();
    if (m_directFd >= 0) {
        ::close(m_directFd);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    for (uint8_t* block : m_allBlocks) {
        std::free(block);
    }
}

void BlockFile::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_changed.notify_all();
    }
    m_thread.join();
}

int BlockFile::WriteAll(int fd, const uint8_t* data, size_t size, int64_t offset) {
    while (size > 0) {
        const ssize_t wrote = ::pwrite(fd, data, size, offset);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (wrote == 0) {
            return EIO;
        }
        data += wrote;
        size -= static_cast<size_t>(wrote);
        offset += wrote;
    }
    return 0;
}

int BlockFile::Open(const std::string& path, int64_t headBytes) {
    do {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        return errno;
    }
    // Without direct I/O here (-1) the blocks go through the page cache.
    do {
        m_directFd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_DIRECT);
    } while (m_directFd < 0 && errno == EINTR);
    m_headBytes = AlignUp(std::max<int64_t>(headBytes, 0));
    m_head.assign(static_cast<size_t>(m_headBytes), 0);
    for (size_t i = 0; i < kBlocksPerFile; ++i) {
        // Aligned to its size, so that the kernel can back it with one huge page: one
        // page fault instead of hundreds when it is first filled.
        auto* block = static_cast<uint8_t*>(std::aligned_alloc(kBlockBytes, kBlockBytes));
        if (!block) {
            return ENOMEM;
        }
        ::madvise(block, kBlockBytes, MADV_HUGEPAGE);
        m_allBlocks.push_back(block);
    }
    m_current = {m_allBlocks[0], m_headBytes, 0};
    m_free.assign(m_allBlocks.begin() + 1, m_allBlocks.end());
    m_thread = std::thread([this] { Work(); });
    return 0;
}

void BlockFile::Work() {
    bool direct = m_directFd >= 0;  // until the device refuses a direct write
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) {
            return;
        }
        const Block block = m_queue.front();
        m_queue.erase(m_queue.begin());
        const bool skip = m_error != 0;
        m_writing = true;
        lock.unlock();
        int error = 0;
        if (!skip) {
            error = WriteAll(direct ? m_directFd : m_fd, block.bytes, block.length, block.offset);
            if (error == EINVAL && direct) {
                // An alignment the device wants beyond ours: the page cache from here on.
                direct = false;
                error = WriteAll(m_fd, block.bytes, block.length, block.offset);
            }
        }
        lock.lock();
        m_writing = false;
        if (error != 0 && m_error == 0) {
            m_error = error;
        }
        m_free.push_back(block.bytes);
        m_changed.notify_all();
    }
}

int BlockFile::Submit(size_t length) {
    std::unique_lock lock(m_lock);
    m_queue.push_back({m_current.bytes, m_current.offset, length});
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return !m_free.empty(); });
    m_current = {m_free.back(), m_current.offset + static_cast<int64_t>(kBlockBytes), 0};
    m_free.pop_back();
    m_currentFill = 0;
    return m_error;
}

int BlockFile::WaitIdle() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_queue.empty() && !m_writing; });
    return m_error;
}

int BlockFile::Write(int64_t offset, const uint8_t* data, size_t size) {
    m_size = std::max(m_size, offset + static_cast<int64_t>(size));
    while (size > 0) {
        size_t piece;
        if (offset < m_headBytes) {
            piece = std::min<size_t>(size, static_cast<size_t>(m_headBytes - offset));
            std::memcpy(m_head.data() + offset, data, piece);
        } else if (offset < m_current.offset) {
            // Behind the blocks handed over: kept for Close.
            piece = std::min<size_t>(size, static_cast<size_t>(m_current.offset - offset));
            m_patches.push_back({offset, std::vector<uint8_t>(data, data + piece)});
        } else if (offset >= m_current.offset + static_cast<int64_t>(kBlockBytes)) {
            // Past the block being filled: it is complete (a gap reads as zeros).
            std::memset(m_current.bytes + m_currentFill, 0, kBlockBytes - m_currentFill);
            if (const int error = Submit(kBlockBytes)) {
                return error;
            }
            continue;
        } else {
            const size_t at = static_cast<size_t>(offset - m_current.offset);
            piece = std::min(size, kBlockBytes - at);
            if (at > m_currentFill) {
                std::memset(m_current.bytes + m_currentFill, 0, at - m_currentFill);
            }
            std::memcpy(m_current.bytes + at, data, piece);
            m_currentFill = std::max(m_currentFill, at + piece);
        }
        offset += static_cast<int64_t>(piece);
        data += piece;
        size -= piece;
    }
    std::lock_guard lock(m_lock);
    return m_error;
}

int BlockFile::Close() {
    if (m_fd < 0) {
        return 0;
    }
    int error = 0;
    if (m_thread.joinable()) {
        // The last block, padded to the alignment; the length is set below.
        if (m_currentFill > 0) {
            const size_t padded = static_cast<size_t>(AlignUp(static_cast<int64_t>(m_currentFill)));
            std::memset(m_current.bytes + m_currentFill, 0, padded - m_currentFill);
            error = Submit(padded);
        }
        if (const int idle = WaitIdle(); error == 0) {
            error = idle;
        }
        Stop();
        if (error == 0) {
            error = WriteAll(m_fd, m_head.data(),
                             static_cast<size_t>(std::min(m_headBytes, m_size)), 0);
        }
        for (const Patch& patch : m_patches) {
            if (error == 0) {
                error = WriteAll(m_fd, patch.bytes.data(), patch.bytes.size(), patch.offset);
            }
        }
        if (error == 0 && ::ftruncate(m_fd, m_size) != 0) {
            error = errno;
        }
        if (m_directFd >= 0 && ::close(m_directFd) != 0 && error == 0) {
            error = errno;
        }
        m_directFd = -1;
    }
    if (::close(m_fd) != 0 && error == 0) {
        error = errno;
    }
    m_fd = -1;
    return error;
}

Mp4Writer::~Mp4Writer() {
    CloseFile(0);
    if (m_context) {
        avformat_free_context(m_context);
    }
}

int Mp4Writer::Allocate(const std::string& path) {
    // "file:" keeps a ':' in a folder name from being taken for a protocol.
    return avformat_alloc_output_context2(&m_context, nullptr, "mp4", ("file:" + path).c_str());
}

AVStream* Mp4Writer::AddStream() {
    return avformat_new_stream(m_context, nullptr);
}

int64_t Mp4IndexBound(int64_t videoSamples, int64_t soundFrames) {
    // Per sample at most: time 8, size 4, sync 4, sample-to-chunk 12, 64-bit chunk offset 8.
    constexpr int64_t kPerSample = 40;
    constexpr int64_t kFixed = 16 * 1024;  // boxes of the tracks, descriptions, edit lists
    return kFixed + kPerSample * (videoSamples + soundFrames);
}

namespace {

// Bytes of the muxer's output buffer: the file is written in pieces of this size.
constexpr int kWriteBufferBytes = 1 << 20;
// The data written is made durable in the background every this many bytes.
constexpr int64_t kFlushStepBytes = 8 << 20;
// Bytes of the head of a file beyond the room for its index: the file type and the header
// of the media data, which the muxer writes again at the end.
constexpr int64_t kHeadSlackBytes = 64 << 10;

}  // namespace

int Mp4Writer::WriteBytes(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<Mp4Writer*>(opaque);
    const int error =
        self->m_blocks
            ? self->m_blocks->Write(self->m_offset, data, static_cast<size_t>(size))
            : BlockFile::WriteAll(self->m_fd, data, static_cast<size_t>(size), self->m_offset);
    if (error != 0) {
        return AVERROR(error);
    }
    self->m_offset += size;
    if (self->m_flusher && self->m_offset - self->m_flushRequestedAt >= kFlushStepBytes) {
        self->m_flusher->Request(self->fileDescriptor());
        self->m_flushRequestedAt = self->m_offset;
    }
    return size;
}

int64_t Mp4Writer::FileSize() const {
    if (m_blocks) {
        return m_blocks->size();
    }
    struct stat info {};
    return ::fstat(m_fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
}

int64_t Mp4Writer::SeekBytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Mp4Writer*>(opaque);
    if (whence & AVSEEK_SIZE) {
        return self->FileSize();
    }
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += self->m_offset;
            break;
        case SEEK_END: {
            const int64_t size = self->FileSize();
            if (size < 0) {
                return size;
            }
            offset += size;
            break;
        }
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0) {
        return AVERROR(EINVAL);
    }
    self->m_offset = offset;
    return offset;
}

int Mp4Writer::CloseFile(int error) {
    if (m_context && m_context->pb) {
        av_freep(&m_context->pb->buffer);
        avio_context_free(&m_context->pb);
    }
    const int fd = fileDescriptor();
    if (fd < 0) {
        return 0;
    }
    // The flusher lets go of the descriptor before it is closed.
    const int flushError = m_flusher ? m_flusher->Forget(fd) : 0;
    int closeError = 0;
    if (m_blocks) {
        closeError = m_blocks->Close();
        m_blocks.reset();
    } else {
        closeError = ::close(m_fd) == 0 ? 0 : errno;
        m_fd = -1;
    }
    if (error == 0 && closeError != 0) {
        error = AVERROR(closeError);
    }
    if (error == 0 && flushError != 0) {
        error = AVERROR(flushError);
    }
    return error;
}

int Mp4Writer::Begin(int64_t reservedIndexBytes, DiskFlusher* flusher) {
    // "file:" + the path (see Allocate).
    const char* path = m_context->url + 5;
    if (reservedIndexBytes > 0) {
        // Written front to back but for the header and the index (in the head).
        m_blocks = std::make_unique<BlockFile>();
        if (const int error = m_blocks->Open(path, reservedIndexBytes + kHeadSlackBytes)) {
            m_blocks.reset();
            return AVERROR(error);
        }
    } else {
        do {
            m_fd = ::open(path, O_WRONLY | O_CLOEXEC);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0) {
            return AVERROR(errno);
        }
    }
    m_flusher = flusher;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kWriteBufferBytes));
    if (!buffer) {
        return AVERROR(ENOMEM);
    }
    m_context->pb = avio_alloc_context(buffer, kWriteBufferBytes, 1, this, nullptr,
                                       &Mp4Writer::WriteBytes, &Mp4Writer::SeekBytes);
    if (!m_context->pb) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    // Large writes (the samples) go straight into the blocks, not through the buffer too.
    m_context->pb->direct = m_blocks ? 1 : 0;
    AVDictionary* options = nullptr;
    if (reservedIndexBytes > 0 && reservedIndexBytes < INT_MAX) {
        av_dict_set_int(&options, "moov_size", reservedIndexBytes, 0);
    } else {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    const int rc = avformat_write_header(m_context, &options);
    av_dict_free(&options);
    if (rc < 0) {
        return rc;
    }
    m_begun = true;
    return 0;
}

int Mp4Writer::Write(AVPacket* packet, bool interleave) {
    const int rc = interleave ? av_interleaved_write_frame(m_context, packet)
                              : av_write_frame(m_context, packet);
    if (rc < 0) {
        return rc;
    }
    return m_context->pb->error < 0 ? m_context->pb->error : 0;
}

int Mp4Writer::Finish() {
    int rc = av_write_trailer(m_context);
    if (m_context->pb) {
        avio_flush(m_context->pb);
        if (rc >= 0 && m_context->pb->error < 0) {
            rc = m_context->pb->error;
        }
    }
    return CloseFile(rc < 0 ? rc : 0);
}

}  // namespace kestro
