// Output files of an export: the files themselves are the platform's AtomicFile (unnamed
// until every file of the export is complete, then named all together or not at all);
// here the export's results for their failures, the MP4 writer over such a file (index in
// front), and the writes that keep a long export fast (DiskFlusher, BlockFile).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export/export_request.h"
#include "media/ffmpeg_handles.h"
#include "platform/atomic_file.h"

namespace kestro {

// A failed result with `status`, `error` (errno) and a detail text.
ExportResult ExportFailure(ExportStatus status, int error = 0, std::string detail = {});
// The result for a negative FFmpeg error code: system errors (AVERROR(errno)) map to the
// target statuses when `writing`, everything else to `otherwise`; detail: what + FFmpeg's
// message.
ExportResult FailureFromAv(int averror, bool writing, ExportStatus otherwise,
                           const std::string& what);

// The result for targets that cannot be written or named: TargetExists for an existing file
// (replacing not agreed to), InvalidRequest for a folder or the recording itself, the
// status of the system's error otherwise. Ok for a check that passed.
ExportResult ExportFailureOf(const TargetCheck& check);

// Room the MP4 index of a file with at most `videoSamples` and `soundFrames` samples needs
// at most (every table entry at its largest, every sample in a chunk of its own).
int64_t Mp4IndexBound(int64_t videoSamples, int64_t soundFrames);

// Makes files durable in the background while they are still being written, so that the
// flush before the rename finds little left: written data waits for the disk on this thread,
// not at the end. Requests name a file by an open descriptor of it; the owner of the
// descriptor calls Forget before closing it.
class DiskFlusher {
  public:
    DiskFlusher();
    ~DiskFlusher();  // waits for the flush under way and stops the thread
    DiskFlusher(const DiskFlusher&) = delete;
    DiskFlusher& operator=(const DiskFlusher&) = delete;

    // Queues a flush of what has been written to `fd` so far (once, however often asked
    // before it runs).
    void Request(int fd);
    // Drops the queued flush of `fd`, waits for one under way and returns the first error
    // (errno) a flush of `fd` met, 0 when none did. `fd` is not touched after it returns.
    int Forget(int fd);

  private:
    struct Failure {
        int fd;
        int error;
    };
    void Work();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_queued;        // guarded by m_lock: descriptors waiting, in order
    int m_flushing = -1;              // guarded by m_lock: descriptor being flushed, or -1
    std::vector<Failure> m_failures;  // guarded by m_lock: first error per descriptor
    bool m_stopping = false;          // guarded by m_lock: the owner goes
    std::thread m_thread;
};

// A file written mostly front to back past the page cache (direct I/O): appended bytes are
// gathered in aligned blocks that a thread of its own writes while the owner goes on, so
// the owner pays no copy into the page cache and the disk works from the first block on.
// The head of the file (bytes below `headBytes`) stays in memory until Close, as do bytes
// written again behind the blocks already handed to the thread; Close writes them through
// the page cache. Where the file system refuses direct I/O the blocks go through the page
// cache. Used by one owner thread.
class BlockFile {
  public:
    BlockFile() = default;
    ~BlockFile();  // stops the thread (unwritten blocks are dropped) and closes the file
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    // Opens the existing file `path` for writing; `headBytes` is rounded up to the
    // alignment. 0 or errno.
    int Open(const std::string& path, int64_t headBytes);
    // Writes `size` bytes at `offset`. 0, or the errno of this or an earlier failed write.
    int Write(int64_t offset, const uint8_t* data, size_t size);
    // Writes what is held back, sets the file's length and closes it. 0 or errno.
    int Close();
    // pwrite of all of `data` at `offset`, retried after interruptions. 0 or errno.
    static int WriteAll(int fd, const uint8_t* data, size_t size, int64_t offset);
    // Descriptor of the open file (for flushes), -1 when closed.
    int fd() const { return m_fd; }
    int64_t size() const { return m_size; }

  private:
    struct Block {
        uint8_t* bytes = nullptr;  // kBlockBytes, aligned
        int64_t offset = 0;
        size_t length = 0;  // bytes to write (a multiple of the alignment)
    };
    struct Patch {
        int64_t offset;
        std::vector<uint8_t> bytes;
    };
    // Hands the current block to the thread (waits for a free one). 0 or errno.
    int Submit(size_t length);
    int WaitIdle();  // waits until the thread has written every block; its error or 0
    void Work();
    void Stop();

    int m_fd = -1;        // buffered descriptor
    int m_directFd = -1;  // O_DIRECT descriptor, -1 when the file system has none
    int64_t m_headBytes = 0;
    std::vector<uint8_t> m_head;        // the first m_headBytes bytes of the file
    int64_t m_size = 0;                 // file length so far
    Block m_current;                    // the block being filled (owner only)
    size_t m_currentFill = 0;           // bytes of m_current written so far
    std::vector<Patch> m_patches;       // bytes written behind the blocks handed over
    std::vector<uint8_t*> m_allBlocks;  // every block allocated, freed by the destructor

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Block> m_queue;    // guarded by m_lock: blocks to write, in order
    std::vector<uint8_t*> m_free;  // guarded by m_lock: blocks to fill
    bool m_writing = false;        // guarded by m_lock: the thread is writing a block
    bool m_stopping = false;       // guarded by m_lock: the owner goes
    int m_error = 0;               // guarded by m_lock: first failed write's errno
    std::thread m_thread;
};

// libavformat's MP4 muxer writing to a temporary target.
class Mp4Writer {
  public:
    Mp4Writer() = default;
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Allocates the muxer for `path`, a path that opens the file to write (the target's
    // temporaryPath). The muxer writes through this object's byte output, but with
    // +faststart av_write_trailer opens its URL once more to read the data it moves
    // (libavformat's shift_data, through the context's io_open): so the URL is `path`, which
    // names the file itself also while it is unnamed ("/proc/self/fd/N"). 0 or AVERROR.
    int Allocate(const std::string& path);
    AVFormatContext* context() const { return m_context; }
    AVStream* AddStream();
    // Opens the file and writes the header. The index goes in front of the data: into
    // `reservedIndexBytes` kept free behind the header when that is not 0 (written in place
    // at the end), otherwise by moving the data behind it at the end (+faststart, which
    // rewrites the whole file once more). With a `flusher` (which must outlive the writer)
    // the data is made durable every few megabytes while writing. 0 or AVERROR.
    int Begin(int64_t reservedIndexBytes = 0, DiskFlusher* flusher = nullptr);
    // Writes one packet whose time stamps are in its stream's time base. 0 or AVERROR.
    int Write(AVPacket* packet, bool interleave);
    // Writes the index (moving it in front of the data) and closes the file. 0 or AVERROR.
    int Finish();
    bool begun() const { return m_begun; }

  private:
    // The muxer's byte output: the file through a large buffer (few system calls).
    static int WriteBytes(void* opaque, uint8_t* data, int size);
    static int64_t SeekBytes(void* opaque, int64_t offset, int whence);
    int64_t FileSize() const;  // bytes, or AVERROR
    int fileDescriptor() const { return m_blocks ? m_blocks->fd() : m_fd; }
    // Frees the byte output and closes the file. 0 or AVERROR (of the close, or of a
    // background flush when `error` is 0).
    int CloseFile(int error);

    AVFormatContext* m_context = nullptr;
    bool m_begun = false;
    int m_fd = -1;                        // the temporary file, written through m_context->pb
    std::unique_ptr<BlockFile> m_blocks;  // instead of m_fd when the index room is known
    int64_t m_offset = 0;                 // file position of the next write
    int64_t m_flushRequestedAt = 0;       // file position of the last flush request
    DiskFlusher* m_flusher = nullptr;     // not owned; null: no background flushes
};

}  // namespace kestro
