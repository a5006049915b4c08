#include "export/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

TemporaryTarget::TemporaryTarget(std::string finalPath) : m_finalPath(std::move(finalPath)) {}

TemporaryTarget::~TemporaryTarget() {
    if (!m_committed && !m_temporaryPath.empty()) {
        ::unlink(m_temporaryPath.c_str());
    }
}

int TemporaryTarget::Create() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 random(device());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kLetters)) - 2);
    const std::string prefix = ExportTemporaryPrefix(m_finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = prefix;
        for (int i = 0; i < 6; ++i) {
            path += kLetters[pick(random)];
        }
        // Mode 0666 less the umask, as a file the user makes himself.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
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
    // fsync on any descriptor of the file writes all of its data.
    const int fd = ::open(m_temporaryPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int TemporaryTarget::Commit() {
    if (::rename(m_temporaryPath.c_str(), m_finalPath.c_str()) != 0) {
        return errno;
    }
    m_committed = true;
    return 0;
}

void TemporaryTarget::Revoke() {
    if (m_committed) {
        ::unlink(m_finalPath.c_str());
        m_committed = false;
        m_temporaryPath.clear();
    }
}

int CommitAll(TemporaryTarget* const* targets, size_t count, std::string& failedPath) {
    for (size_t i = 0; i < count; ++i) {
        if (const int error = targets[i]->Flush()) {
            failedPath = targets[i]->finalPath();
            return error;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (const int error = targets[i]->Commit()) {
            failedPath = targets[i]->finalPath();
            for (size_t j = 0; j < i; ++j) {
                targets[j]->Revoke();
            }
            return error;
        }
    }
    // The new names on the disk too; the files are complete either way.
    if (count > 0) {
        const int folder =
            ::open(FolderOf(targets[0]->finalPath()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return 0;
}

Mp4Writer::~Mp4Writer() {
    if (m_writebackFd >= 0) {
        ::close(m_writebackFd);
    }
    if (m_context) {
        if (m_context->pb) {
            avio_closep(&m_context->pb);
        }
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

int Mp4Writer::Begin(int64_t reservedIndexBytes) {
    int rc = avio_open(&m_context->pb, m_context->url, AVIO_FLAG_WRITE);
    if (rc < 0) {
        return rc;
    }
    AVDictionary* options = nullptr;
    if (reservedIndexBytes > 0 && reservedIndexBytes < INT_MAX) {
        av_dict_set_int(&options, "moov_size", reservedIndexBytes, 0);
    } else {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    rc = avformat_write_header(m_context, &options);
    av_dict_free(&options);
    if (rc < 0) {
        return rc;
    }
    m_begun = true;
    // "file:" + the path: the descriptor only starts writes early; without it nothing is lost.
    m_writebackFd = ::open(m_context->url + 5, O_RDONLY | O_CLOEXEC);
    return 0;
}

void Mp4Writer::StartWriteback() {
    constexpr int64_t kWritebackStep = 8 << 20;
    if (m_writebackFd < 0) {
        return;
    }
    const int64_t at = avio_tell(m_context->pb);
    if (at - m_writebackFrom >= kWritebackStep) {
        ::sync_file_range(m_writebackFd, m_writebackFrom, at - m_writebackFrom,
                          SYNC_FILE_RANGE_WRITE);
        m_writebackFrom = at;
    }
}

int Mp4Writer::Write(AVPacket* packet, bool interleave) {
    const int rc = interleave ? av_interleaved_write_frame(m_context, packet)
                              : av_write_frame(m_context, packet);
    if (rc < 0) {
        return rc;
    }
    if (m_context->pb->error < 0) {
        return m_context->pb->error;
    }
    StartWriteback();
    return 0;
}

int Mp4Writer::Finish() {
    int rc = av_write_trailer(m_context);
    if (rc >= 0 && m_context->pb->error < 0) {
        rc = m_context->pb->error;
    }
    const int closed = avio_closep(&m_context->pb);
    return rc < 0 ? rc : closed;
}

}  // namespace kestro
