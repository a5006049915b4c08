// Output files of an export: each is written under a hidden temporary name in the target
// folder, flushed to the disk and renamed into place only when the whole export is complete;
// anything not renamed is removed when its object goes. Mp4Writer is libavformat's MP4
// muxer over such a file, with the index in front (+faststart).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export/export_request.h"
#include "media/ffmpeg_handles.h"

namespace kestro {

// The status of a failure to create, write, flush or rename a target file.
ExportStatus StatusForTargetError(int error);

// A failed result with `status`, `error` (errno) and a detail text.
ExportResult ExportFailure(ExportStatus status, int error = 0, std::string detail = {});
// The result for a negative FFmpeg error code: system errors (AVERROR(errno)) map to the
// target statuses when `writing`, everything else to `otherwise`; detail: what + FFmpeg's
// message.
ExportResult FailureFromAv(int averror, bool writing, ExportStatus otherwise,
                           const std::string& what);

// Temporary names of a target start with this (tests look for leftovers with it):
// "<folder>/.<name>.part-".
std::string ExportTemporaryPrefix(const std::string& finalPath);

class TemporaryTarget {
  public:
    explicit TemporaryTarget(std::string finalPath);
    ~TemporaryTarget();  // removes the temporary file unless committed
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;

    // Creates the empty temporary file (exclusively). 0, or the errno of the failure.
    int Create();
    // Writes the file's data to the disk. 0 or errno.
    int Flush();
    // Renames the temporary file to the final path (replacing a file there). 0 or errno.
    int Commit();
    // After a commit: removes the final file again (the export failed later).
    void Revoke();

    const std::string& temporaryPath() const { return m_temporaryPath; }
    const std::string& finalPath() const { return m_finalPath; }
    bool committed() const { return m_committed; }

  private:
    std::string m_finalPath;
    std::string m_temporaryPath;
    bool m_committed = false;
};

// Room the MP4 index of a file with at most `videoSamples` and `soundFrames` samples needs
// at most (every table entry at its largest, every sample in a chunk of its own).
int64_t Mp4IndexBound(int64_t videoSamples, int64_t soundFrames);

// Renames every target into place, or none: on a failure the ones already renamed are
// removed again. Flushes each file first and the folder after. 0 or the errno.
int CommitAll(TemporaryTarget* const* targets, size_t count, std::string& failedPath);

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

    // Allocates the muxer for `path` (the temporary file, which exists). 0 or AVERROR.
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
