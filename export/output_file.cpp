/*
 * Writes MP4 files through FFmpeg's muxer with its own file access, and turns system and FFmpeg
 * errors into export results. Mp4Writer gives the muxer callbacks that track the file position;
 * the bytes go to a plain descriptor or, when room for the index is reserved, to a BlockFile. That
 * keeps the head in memory and passes filled blocks to a writing thread while the caller fills the
 * next. A DiskFlusher can sync written data meanwhile. The order is Allocate, AddStream, Begin,
 * Write, Finish; a write error can surface later than the call that caused it, so the result of
 * Finish counts.
 */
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

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace kestro {

namespace {

std::string AvErrorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

// An FFmpeg error that carries a system error number.
bool IsSystemError(int averror, int& error) {
    // AVERROR negates the system's number, so -28 passes this test and gives error 28.
    if (averror >= 0 || averror <= -4096) {
        return false;  // FFmpeg's own codes are tags far below -4096
    }
    error = AVUNERROR(averror);
    return true;
}

}  // namespace

ExportResult ExportFailure(ExportStatus status, int error, std::string detail) {
    ExportResult result;
    result.status = status;
    result.systemError = error;
    result.detail = std::move(detail);
    return result;
}

// With `writing`, a system error number picks the status and `what` alone is the detail, because
// ExportFailureReason adds the system's text. Otherwise the caller's status stays and FFmpeg's
// message is appended.
ExportResult FailureFromAv(int averror, bool writing, ExportStatus otherwise,
                           const std::string& what) {
    int error = 0;
    if (writing && IsSystemError(averror, error)) {
        return ExportFailure(TargetStatusOf<ExportStatus>(error), error, what);
    }
    return ExportFailure(otherwise, IsSystemError(averror, error) ? error : 0,
                         what + ": " + AvErrorText(averror));
}

// A check without a fault gives a default result, whose status is Ok. Only a System fault takes
// its error number, and through it the status, from the check.
ExportResult ExportFailureOf(const TargetCheck& check) {
    switch (check.fault) {
        case TargetFault::None:
            break;
        case TargetFault::Exists:
            return ExportFailure(ExportStatus::TargetExists, EEXIST, check.path);
        case TargetFault::Folder:
            return ExportFailure(ExportStatus::InvalidRequest, EISDIR,
                                 "the target is a folder, not a file: " + check.path);
        case TargetFault::Source:
            return ExportFailure(ExportStatus::InvalidRequest, 0,
                                 "the target is the recording being exported: " + check.path);
        case TargetFault::System:
            return ExportFailure(TargetStatusOf<ExportStatus>(check.error), check.error,
                                 check.path);
    }
    return {};
}

// The thread uses the lock and the queue as soon as it starts, so m_thread must be declared after
// them in the class.
DiskFlusher::DiskFlusher() : m_thread([this] { Work(); }) {}

// A sync already running is waited for; requests still queued are dropped.
DiskFlusher::~DiskFlusher() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_changed.notify_all();
    }
    m_thread.join();
}

// A descriptor already waiting is not queued twice, as one sync covers everything written before
// it starts. One being synced at this moment has left the queue and is queued again, because that
// sync may miss the newer bytes.
void DiskFlusher::Request(int fd) {
    std::lock_guard lock(m_lock);
    if (std::find(m_queued.begin(), m_queued.end(), fd) == m_queued.end()) {
        m_queued.push_back(fd);
        m_changed.notify_all();
    }
}

// Call this before closing the descriptor: the system can give the same number to the next file
// opened, which would then receive a late sync or the old file's error. A queued sync is dropped,
// not carried out; a running one is waited for. Returns the descriptor's recorded error, or 0.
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
        // The sync can take long, so it runs without the lock and Request does not wait for the
        // disk. m_flushing tells Forget which descriptor is still in use.
        lock.unlock();
        const int error = ::fdatasync(fd) == 0 ? 0 : errno;
        lock.lock();
        m_flushing = -1;
        // The first failure is kept even if a later sync succeeds: the kernel may report a lost
        // write only once.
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

// For values from 0 up: 5000 becomes 8192, while 4096 stays 4096.
int64_t AlignUp(int64_t value) {
    return (value + kDirectAlign - 1) / kDirectAlign * kDirectAlign;
}

}  // namespace

// The thread must end first, as it uses both descriptors and the blocks. Without a Close before,
// the head, the patches and blocks still queued are not written.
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

// The thread leaves without emptying its queue, so a caller that wants the blocks on file calls
// WaitIdle first.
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

// Returns 0 or an errno value. pwrite may take only part of the data, so the loop goes on behind
// it; a write of 0 bytes becomes EIO, as repeating it could loop forever.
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
    // Rounded up so that the first block, which starts right behind the head, has an offset fit
    // for direct I/O. The later ones follow in steps of 2 MiB and stay aligned.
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
    // Started last, when all it shares is set up. After an earlier return there is no thread, and
    // Close then only closes the descriptor.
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
        // After the first error blocks are no longer written but still go back to the free list;
        // otherwise Submit would wait forever for one.
        const bool skip = m_error != 0;
        // The block has left the queue but is not yet on file; without this flag WaitIdle would
        // return too early.
        m_writing = true;
        lock.unlock();
        int error = 0;
        if (!skip) {
            error = WriteAll(direct ? m_directFd : m_fd, block.bytes, block.length, block.offset);
            if (error == EINVAL && direct) {
                // An alignment the device wants beyond ours: the page cache from here on.
                direct = false;
                // The whole block is written again at its own offset, so a part that direct I/O
                // had already written is just overwritten with the same bytes.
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

// Hands the current block to the thread and takes a free one. Of the four blocks three start out
// free, so a fourth call waits if none has been written by then; this bounds the memory when the
// disk is slow. The error returned may belong to an earlier block.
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

// Splits the data by where it falls. With a head of 167936 bytes, 2000 bytes at offset 167000 put
// 936 into the head and 1064 into the first block. m_size keeps the file's real length, without
// padding, for Close.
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
            // The block of this offset may already be queued or written, so the bytes are copied
            // and applied later, in call order.
            m_patches.push_back({offset, std::vector<uint8_t>(data, data + piece)});
        } else if (offset >= m_current.offset + static_cast<int64_t>(kBlockBytes)) {
            // Past the block being filled: it is complete (a gap reads as zeros).
            std::memset(m_current.bytes + m_currentFill, 0, kBlockBytes - m_currentFill);
            if (const int error = Submit(kBlockBytes)) {
                return error;
            }
            // Nothing of the data is used up yet: the loop looks at the same offset again with the
            // next block, and a wide gap submits several zero-filled ones.
            continue;
        } else {
            const size_t at = static_cast<size_t>(offset - m_current.offset);
            piece = std::min(size, kBlockBytes - at);
            // A reused block still holds old bytes, so a gap inside it has to be cleared.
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

// Brings everything to the file in a fixed order: last block, head, patches, length. Returns the
// first error; a second call returns 0, because m_fd is then -1.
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
        // Waits even if Submit failed, and picks up the errors of blocks written after the last
        // Submit. It has to come before Stop, which would leave queued blocks unwritten.
        if (const int idle = WaitIdle(); error == 0) {
            error = idle;
        }
        Stop();
        if (error == 0) {
            error = WriteAll(m_fd, m_head.data(),
                             static_cast<size_t>(std::min(m_headBytes, m_size)), 0);
        }
        // After the blocks, or these would overwrite the patches. They go through m_fd because
        // their offsets and lengths need not be aligned.
        for (const Patch& patch : m_patches) {
            if (error == 0) {
                error = WriteAll(m_fd, patch.bytes.data(), patch.bytes.size(), patch.offset);
            }
        }
        // Cuts off the padding: a last block filled with 5000 bytes was written as 8192.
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

// Also cleans up after a failed Begin or an export given up half-way; the error of closing is
// dropped here.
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

// An upper bound, since the muxer fails at the end if the index outgrows its room. 1800 pictures
// and 2813 sound frames give 16384 + 40 * 4613 = 200904 bytes.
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

// The muxer's output callback: returns the size taken or a negative AVERROR. All writes name their
// offset, so m_offset is the only file position there is.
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
    // After a seek back the difference can be negative; no sync is then requested until the offset
    // has moved on far enough.
    if (self->m_flusher && self->m_offset - self->m_flushRequestedAt >= kFlushStepBytes) {
        self->m_flusher->Request(self->fileDescriptor());
        self->m_flushRequestedAt = self->m_offset;
    }
    return size;
}

// With blocks the file on disk lags behind what was written, so the size comes from the BlockFile.
// A failed fstat gives a negative AVERROR.
int64_t Mp4Writer::FileSize() const {
    if (m_blocks) {
        return m_blocks->size();
    }
    struct stat info {};
    return ::fstat(m_fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
}

// AVSEEK_SIZE asks for the size and leaves the position alone. Otherwise only m_offset changes; a
// target past the end is allowed, one before the start is refused.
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

// Data still in the muxer's buffer is lost here, so Finish flushes first. An error passed in takes
// precedence over one from closing, and that over one from the flusher.
int Mp4Writer::CloseFile(int error) {
    if (m_context && m_context->pb) {
        // Freed through the context, because FFmpeg may have replaced the buffer that Begin
        // allocated.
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

// Needs the file to exist already, as neither way of opening creates it, and the streams to be
// added, as the header describes them. On failure the destructor releases what was opened.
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
        // The muxer leaves this much room before the media data and puts the index there at the
        // end, so the samples need not be moved.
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

// With `interleave` FFmpeg takes over the packet's reference and may hold the packet back to order
// the streams; without it the reference stays with the caller, who must supply the packets in
// order.
int Mp4Writer::Write(AVPacket* packet, bool interleave) {
    const int rc = interleave ? av_interleaved_write_frame(m_context, packet)
                              : av_write_frame(m_context, packet);
    if (rc < 0) {
        return rc;
    }
    // A failed write of buffered output may show only in the I/O context, not in the return value.
    return m_context->pb->error < 0 ? m_context->pb->error : 0;
}

// Call only after a successful Begin. The trailer may still sit in the buffer, so it is flushed
// and the context's error checked before the file is closed; the file is closed even when the
// trailer failed.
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
