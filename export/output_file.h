// Output files of an export: each is written under a hidden temporary name in the target
// folder, flushed to the disk and renamed into place only when the whole export is complete;
// anything not renamed is removed when its object goes. Mp4Writer is libavformat's MP4
// muxer over such a file, with the index in front (+faststart).
#pragma once

#include <cstdint>
#include <string>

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
    // rewrites the whole file once more). 0 or AVERROR.
    int Begin(int64_t reservedIndexBytes = 0);
    // Writes one packet whose time stamps are in its stream's time base. 0 or AVERROR.
    int Write(AVPacket* packet, bool interleave);
    // Writes the index (moving it in front of the data) and closes the file. 0 or AVERROR.
    int Finish();
    bool begun() const { return m_begun; }

  private:
    // Starts the disk writes of what has been written since the last start, every few
    // megabytes, so that the flush at the end finds little left to write.
    void StartWriteback();

    AVFormatContext* m_context = nullptr;
    bool m_begun = false;
    int m_writebackFd = -1;       // read-only descriptor of the file, for the writeback
    int64_t m_writebackFrom = 0;  // bytes whose writeback has been started
};

}  // namespace kestro
