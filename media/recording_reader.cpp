/*
 * Opens recordings through libavformat and takes from their stream parameters what playing needs:
 * video slots, picture sizes, codec, frame rate and sound format. RecordingInput feeds bytes from
 * a descriptor or a memory block through a read callback, DemuxerInput ties it to a demuxer
 * context, and RecordingReader or the duration probe opens the pair. For a file whose path bears a
 * recording mark, the first twelve bytes handed over become a RIFF/AVI header, so the demuxer sees
 * AVI whatever stood there. RecordingReader closes the recording it holds before it opens another.
 */
#include "media/recording_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

namespace kestro {

namespace {

constexpr std::string_view kRecordingMarks[] = {".CDR", ".cdr", ".PDR", ".pdr", ".AVI", ".avi"};

// Header count written by a muxer that could not go back and finish the header.
constexpr int64_t kPlaceholderFrameCount = 0x40000000;
// Every AVI chunk carries at least an 8-byte header.
constexpr uint64_t kMinimumChunkBytes = 8;

}  // namespace

// The mark may stand anywhere in the path, so a directory called "trip.avi" counts too. Only the
// listed spellings match: ".Avi" does not.
bool IsRecordingPath(std::string_view path) {
    for (std::string_view mark : kRecordingMarks) {
        if (path.find(mark) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// RecordingInput

bool RecordingInput::AllocateIo() {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    if (!buffer) {
        return false;
    }
    // No write or seek callback is given, so the demuxer can only read forward through this
    // context.
    m_io = avio_alloc_context(buffer, kDeclaredBytes, 0, this, &RecordingInput::Read, nullptr,
                              nullptr);
    // Until the context exists the buffer is still owned here and has to be freed by hand.
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    return true;
}

// The bytes are not copied: the caller must keep them alive as long as the input reads from them.
std::unique_ptr<RecordingInput> RecordingInput::CreateFromMemory(std::span<const uint8_t> bytes) {
    std::unique_ptr<RecordingInput> input(new RecordingInput);
    if (!input->AllocateIo()) {
        return nullptr;
    }
    // Read takes a non-null m_memory as the sign to copy from memory, so an empty span with a null
    // pointer still needs some address. Its size is 0, so nothing is read through it.
    input->m_memory = bytes.data() ? bytes.data() : reinterpret_cast<const uint8_t*>("");
    input->m_fileSize = bytes.size();
    return input;
}

// Null comes back only when the I/O context cannot be allocated. A path that cannot be opened
// still gives an input, just without a descriptor.
std::unique_ptr<RecordingInput> RecordingInput::Create(const std::string& path) {
    std::unique_ptr<RecordingInput> input(new RecordingInput);
    if (!input->AllocateIo()) {
        return nullptr;
    }
    // Read-only and untranslated. Linux has no share mode to deny other writers; the
    // reader copes with a file that changes under it as with a truncated one.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // The size is taken once, here. Read reports the end when its position reaches this value,
        // even if the file has grown since.
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            input->m_fd = fd;
            input->m_fileSize = static_cast<uint64_t>(st.st_size);
        } else {
            ::close(fd);
        }
    }
    input->m_firstRead = true;
    input->m_position = 0;
    return input;
}

RecordingInput::~RecordingInput() {
    if (m_io) {
        // libavformat may have replaced the buffer: free the one the context holds now.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// libavformat's read callback: returns the number of bytes delivered, or AVERROR_EOF at the end.
// m_position counts what was delivered; for a file it runs alongside the descriptor's own offset,
// so nothing else may read from or seek that descriptor.
int RecordingInput::Read(void* opaque, uint8_t* destination, int wanted) {
    auto* self = static_cast<RecordingInput*>(opaque);
    if (!self || !self->hasFile() || self->m_position >= self->m_fileSize || !destination) {
        return AVERROR_EOF;
    }
    const size_t count = static_cast<size_t>(std::clamp(wanted, 0, kDeclaredBytes));
    ssize_t got;
    if (self->m_memory) {
        got = static_cast<ssize_t>(std::min<uint64_t>(count, self->m_fileSize - self->m_position));
        std::memcpy(destination, self->m_memory + self->m_position, static_cast<size_t>(got));
    } else {
        do {
            got = ::read(self->m_fd, destination, count);
        } while (got < 0 && errno == EINTR);
    }

    // Only the copy in the demuxer's buffer is changed, never the source. The size field is
    // little-endian and leaves out the first 8 bytes: a file of 1,000,000 bytes gives 999,992 =
    // 0x000F4238, stored as 38 42 0F 00. A first read of 12 bytes or fewer is passed on unchanged.
    if (self->m_firstRead && got > 12) {
        const uint32_t riffSize = static_cast<uint32_t>(self->m_fileSize - 8);
        std::memcpy(destination, "RIFF", 4);
        destination[4] = static_cast<uint8_t>(riffSize);
        destination[5] = static_cast<uint8_t>(riffSize >> 8);
        destination[6] = static_cast<uint8_t>(riffSize >> 16);
        destination[7] = static_cast<uint8_t>(riffSize >> 24);
        std::memcpy(destination + 8, "AVI ", 4);
    }
    // Cleared even when the read failed or was short, so a later block from the middle of the file
    // is never overwritten with a header.
    self->m_firstRead = false;

    // A read error ends the stream just as the end of the file does; the demuxer cannot tell them
    // apart.
    if (got <= 0) {
        return AVERROR_EOF;
    }
    self->m_position += static_cast<uint64_t>(got);
    return static_cast<int>(got);
}

// ---------------------------------------------------------------------------------------
// DemuxerInput

DemuxerInput::DemuxerInput(AVFormatContext* context, std::unique_ptr<RecordingInput> input)
    : m_context(context), m_input(std::move(input)) {
    // The flag tells libavformat that the I/O context belongs to the caller, so closing the
    // demuxer leaves it to RecordingInput. Without an input, libavformat opens the path by itself.
    if (m_context && m_input) {
        m_context->pb = m_input->io();
        m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
}

DemuxerInput::~DemuxerInput() {
    // The context first: it still refers to the input's I/O context.
    if (m_open) {
        avformat_close_input(&m_context);
    } else if (m_context) {
        avformat_free_context(m_context);
    }
    m_context = nullptr;
    m_input.reset();
}

int DemuxerInput::Open(const std::string& path) {
    // One attempt per object: after a failed open the context is null, so a second call ends here
    // as well.
    if (!m_context || m_open) {
        return AVERROR(EINVAL);
    }
    // On failure avformat_open_input frees the context (but not a custom I/O context).
    const int rc = avformat_open_input(&m_context, path.c_str(), nullptr, nullptr);
    m_open = rc >= 0;
    return rc;
}

// Only prepares the pair; nothing is demuxed until Open is called on the result. A path without a
// recording mark gets no RecordingInput, so its header reaches the demuxer as stored.
std::unique_ptr<DemuxerInput> OpenRecordingInput(const std::string& path) {
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        return nullptr;
    }
    if (!IsRecordingPath(path)) {
        return std::make_unique<DemuxerInput>(context, nullptr);
    }
    auto input = RecordingInput::Create(path);
    if (!input) {
        avformat_free_context(context);
        return nullptr;
    }
    return std::make_unique<DemuxerInput>(context, std::move(input));
}

// ---------------------------------------------------------------------------------------
// RecordingReader

int RecordingReader::OpenRecordingForEntry(const RecordingEntry& entry,
                                           const EntryPathSource& paths, ChannelInfo& info) {
    info = ChannelInfo{};
    // When no path is found the reader is left as it was: a recording already open stays open.
    std::optional<std::string> found = paths.FindEntryPath(entry);
    if (!found) {
        return 0;
    }
    return Open(*found, info, true);
}

int RecordingReader::OpenRecordingFile(const std::string& fullPath, ChannelInfo& info) {
    info = ChannelInfo{};
    return Open(fullPath, info, false);
}

int RecordingReader::OpenRecordingMemory(std::span<const uint8_t> bytes, ChannelInfo& info) {
    info = ChannelInfo{};
    CloseRecording();
    // Just a name for avformat_open_input; the data comes through the custom I/O context and no
    // such file is opened.
    path = "memory.CDR";
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        return 0;
    }
    auto input = RecordingInput::CreateFromMemory(bytes);
    if (!input) {
        avformat_free_context(context);
        return 0;
    }
    return OpenInput(std::make_unique<DemuxerInput>(context, std::move(input)), info, false);
}

int RecordingReader::Open(const std::string& fullPath, ChannelInfo& info, bool strictParameters) {
    CloseRecording();
    path = fullPath;
    return OpenInput(OpenRecordingInput(path), info, strictParameters);
}

// Returns 1 when open, 0 when the input cannot be opened or memory runs out, and -1 when
// strictParameters is set and a video stream's parameters cannot be copied. Callers should test
// for 1, since -1 is also true as a condition. A recording without video streams still gives 1.
int RecordingReader::OpenInput(std::unique_ptr<DemuxerInput> opened, ChannelInfo& info,
                               bool strictParameters) {
    if (!opened || opened->Open(path) < 0) {
        return 0;
    }
    // The packet is allocated once and reused; CloseRecording does not release it.
    if (!packet) {
        packet.reset(av_packet_alloc());
        if (!packet) {
            return 0;
        }
    }

    AVFormatContext* context = opened->context();
    // Samples are taken as the file stores them, one chunk each: the demultiplexer's frame
    // parser would only read every picture's headers again (ReadSample finds key samples by
    // their parameter sets) and fill in stamps nothing uses.
    context->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    int videoStreams = 0;
    videoPixels = {};
    soundFormat = {};
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* declared = stream->codecpar;
        if (declared->codec_type == AVMEDIA_TYPE_AUDIO && soundFormat.codecId == 0) {
            soundFormat = {static_cast<int>(declared->codec_id), declared->sample_rate,
                           declared->ch_layout.nb_channels, declared->bits_per_coded_sample};
        }
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            continue;  // audio needs no decoder; the record stream is read as it is
        }
        // Slots count video streams, not stream indexes: video, audio, video fills slots 0 and 1.
        // Video streams after the fourth get no slot.
        if (videoStreams < 4) {
            info.slot[videoStreams] = 1;
            videoPixels[videoStreams] = static_cast<int64_t>(std::max(stream->codecpar->width, 0)) *
                                        std::max(stream->codecpar->height, 0);
        }
        ++videoStreams;
        // Once a parser exists, later video streams add only their slot and size; codec and frame
        // rate stay those of the stream that gave the parser.
        if (videoParser) {
            continue;
        }
        videoCodecId = stream->codecpar->codec_id;
        frameRate = stream->avg_frame_rate.num;
        const AVCodec* decoder = avcodec_find_decoder(videoCodecId);
        if (!decoder) {
            continue;
        }
        CodecContextPtr parameters(avcodec_alloc_context3(decoder));
        const bool copied =
            parameters && avcodec_parameters_to_context(parameters.get(), stream->codecpar) >= 0;
        if (!copied && strictParameters) {
            videoParser.reset();
            videoParserContext.reset();
            return -1;  // `opened` releases the demuxer and its input
        }
        videoParserContext = std::move(parameters);
        videoParser.reset(av_parser_init(videoCodecId));
        if (!videoParser) {
            // Without a parser the next video stream is tried, as for an unknown codec.
            videoParserContext.reset();
        }
    }
    // Stored only on success, so after a failed open the reader holds no input.
    input = std::move(opened);
    return 1;
}

void RecordingReader::CloseRecording() {
    input.reset();
    videoPixels = {};
    soundFormat = {};
    videoParser.reset();
    videoParserContext.reset();
    lastVideoChannel = 0;
}

// ---------------------------------------------------------------------------------------
// Duration probe

int ProbeSecondsFromDuration(int64_t durationUs) {
    // The 5 ms added lets a length just short of a full second count as that second: 59,996,000
    // becomes 60,001,000 and gives 60, while 59,990,000 gives 59. The test keeps the addition from
    // overflowing.
    if (durationUs <= INT64_MAX - 5000) {
        durationUs += 5000;
    }
    return static_cast<int>(durationUs / 1000000);
}

void ProbeFromFrameCount(int64_t declaredFrames, AVRational timeBase, uint64_t fileSize,
                         int& seconds, int& frames) {
    // A count the file has no room for is rejected: 80,000 bytes hold at most 10,000 chunks, so
    // 10,001 frames give 0 and 0. Passing the placeholder test also means the count fits an int.
    if (declaredFrames < 0 || declaredFrames >= kPlaceholderFrameCount ||
        static_cast<uint64_t>(declaredFrames) > fileSize / kMinimumChunkBytes) {
        frames = 0;
        seconds = 0;
        return;
    }
    frames = static_cast<int>(declaredFrames);
    if (timeBase.den == 0) {
        seconds = 0;
        return;
    }
    // The fraction is cut off: 1510 frames at a time base of 1/25 last 60.4 seconds and give 60.
    // Converting a double outside int's range is undefined, hence the test before the cast.
    const double length =
        static_cast<double>(timeBase.num) / static_cast<double>(timeBase.den) * frames;
    seconds = (std::isfinite(length) && std::fabs(length) < INT_MAX) ? static_cast<int>(length) : 0;
}

// `seconds` is always set, but `frames` is written only when the demuxer gives no duration. The
// caller must initialise it to tell the cases apart.
void ProbeRecordingDuration(const std::string& path, int& seconds, int& frames) {
    seconds = 0;
    std::unique_ptr<DemuxerInput> probe = OpenRecordingInput(path);
    if (!probe || probe->Open(path) < 0) {
        return;
    }
    const AVFormatContext* context = probe->context();
    if (context->duration != AV_NOPTS_VALUE) {
        seconds = ProbeSecondsFromDuration(context->duration);
        return;
    }
    if (context->nb_streams == 0) {
        frames = 0;
        return;
    }
    const AVStream* first = context->streams[0];
    uint64_t fileSize = 0;
    if (probe->input()) {
        fileSize = probe->input()->fileSize();
    } else if (context->pb) {
        const int64_t size = avio_size(context->pb);
        // An unknown size becomes the largest value, so the chunk limit then rejects no count.
        fileSize = size > 0 ? static_cast<uint64_t>(size) : UINT64_MAX;
    }
    ProbeFromFrameCount(first->nb_frames, first->time_base, fileSize, seconds, frames);
}

}  // namespace kestro
