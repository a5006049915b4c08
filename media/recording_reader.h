// Opens one camera recording for reading its samples in file order.
//
// Camera recordings (.CDR, .PDR, .AVI) are RIFF AVI files whose first 12 bytes need not
// form a valid RIFF header. Recording paths are therefore read through a custom byte input
// that rewrites those bytes on the fly; the input never seeks, so the demultiplexer reads
// the file strictly front to back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/recording_entry.h"
#include "media/ffmpeg_handles.h"

namespace kestro {

// Which video channels a recording holds: slot k is 1 for the k-th video stream.
struct ChannelInfo {
    uint16_t slot[4] = {};
};

// True when the path contains, with exactly this case, one of ".CDR", ".cdr", ".PDR",
// ".pdr", ".AVI", ".avi" anywhere (a folder name counts too).
bool IsRecordingPath(std::string_view path);

// The repairing byte input of one demuxer context. Owns the file, the I/O context and its
// buffer. Not shared: every open and every duration probe has its own.
class RecordingInput {
  public:
    static constexpr int kBufferBytes = 0x21000;    // allocated
    static constexpr int kDeclaredBytes = 0x20000;  // declared to the I/O layer; largest read

    // Allocates the buffer and the I/O context and opens the file read-only. A file that
    // cannot be opened leaves the input without a file: its first read reports end of file.
    // Returns null only when an allocation fails.
    static std::unique_ptr<RecordingInput> Create(const std::string& path);
    // The same over bytes in memory (which must outlive the input), for tools and fuzzing.
    static std::unique_ptr<RecordingInput> CreateFromMemory(std::span<const uint8_t> bytes);
    ~RecordingInput();
    RecordingInput(const RecordingInput&) = delete;
    RecordingInput& operator=(const RecordingInput&) = delete;

    AVIOContext* io() const { return m_io; }
    bool hasFile() const { return m_fd >= 0 || m_memory != nullptr; }
    uint64_t fileSize() const { return m_fileSize; }
    uint64_t position() const { return m_position; }

    // The I/O layer's read callback: reads at most kDeclaredBytes, repairing the first
    // 12 bytes of the first read when it brings more than 12.
    static int Read(void* opaque, uint8_t* destination, int wanted);

  private:
    RecordingInput() = default;
    bool AllocateIo();

    int m_fd = -1;
    const uint8_t* m_memory = nullptr;  // instead of the file
    uint64_t m_fileSize = 0;            // taken when the file is opened
    uint64_t m_position = 0;            // bytes delivered so far
    bool m_firstRead = true;
    AVIOContext* m_io = nullptr;
};

// A demuxer context ready to be opened, with the repairing input attached for recording
// paths (other paths are opened by the demultiplexer's own file access). Releases the
// context and then its input.
class DemuxerInput {
  public:
    DemuxerInput(AVFormatContext* context, std::unique_ptr<RecordingInput> input);
    ~DemuxerInput();
    DemuxerInput(const DemuxerInput&) = delete;
    DemuxerInput& operator=(const DemuxerInput&) = delete;

    // avformat_open_input without a forced format or options and without stream-info
    // probing. Returns 0 or a negative FFmpeg error code; on failure the context is gone
    // and only the input remains to be released.
    int Open(const std::string& path);

    bool isOpen() const { return m_open; }
    AVFormatContext* context() const { return m_context; }
    RecordingInput* input() const { return m_input.get(); }

  private:
    AVFormatContext* m_context = nullptr;
    bool m_open = false;
    std::unique_ptr<RecordingInput> m_input;
};

// A demuxer context ready to be opened (with the repairing input for recording paths), or
// null when an allocation fails.
std::unique_ptr<DemuxerInput> OpenRecordingInput(const std::string& path);

// One per main window; used by one thread at a time (the player's reader thread).
class RecordingReader {
  public:
    RecordingReader() = default;
    ~RecordingReader() { CloseRecording(); }
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    // 1 opened, 0 not opened (no path for the entry, or the demultiplexer rejected the
    // file), -1 the stream parameters could not be copied (nothing stays open).
    int OpenRecordingForEntry(const RecordingEntry& entry, const EntryPathSource& paths,
                              ChannelInfo& info);
    // 1 opened, 0 not opened. A failure to copy stream parameters is not reported.
    int OpenRecordingFile(const std::string& fullPath, ChannelInfo& info);
    // Opens recording bytes held in memory (they must outlive the open), repaired like a
    // recording file. 1 opened, 0 not opened.
    int OpenRecordingMemory(std::span<const uint8_t> bytes, ChannelInfo& info);
    // Safe when nothing is open.
    void CloseRecording();

    bool isOpen() const { return input && input->isOpen(); }

    // Values of the last open; kept until the next open overwrites them.
    std::string path;
    std::unique_ptr<DemuxerInput> input;
    ParserPtr videoParser;               // parser of the first video stream with a decoder
    CodecContextPtr videoParserContext;  // its parameters; never opened for decoding
    AVCodecID videoCodecId = AV_CODEC_ID_NONE;
    int frameRate = 0;  // numerator of the first video stream's average frame rate
    // Pixels of the pictures of video streams 0..3 as the file's headers declare them; 0
    // where a header does not say.
    std::array<int64_t, 4> videoPixels{};
    // The first sound stream's format as the file's headers declare it (all 0 without one).
    struct SoundFormat {
        int codecId = 0;  // AVCodecID
        int sampleRate = 0;
        int channels = 0;
        int bitsPerSample = 0;
        friend bool operator==(const SoundFormat&, const SoundFormat&) = default;
    } soundFormat;

    // Packet reused by every ReadSample call.
    PacketPtr packet;
    // Channel of the last video sample of streams 0..3 read since the open (0 before one);
    // ReadSample gives it to the samples that have no channel of their own.
    uint8_t lastVideoChannel = 0;

  private:
    // Opens `fullPath` and takes the stream inventory. `strictParameters` makes a failed
    // parameter copy an error (-1).
    int Open(const std::string& fullPath, ChannelInfo& info, bool strictParameters);
    // Opens an input made by the caller and takes the stream inventory.
    int OpenInput(std::unique_ptr<DemuxerInput> opened, ChannelInfo& info, bool strictParameters);
};

// Length of a recording from its container header only. seconds is 0 when the file cannot
// be read; frames is written only when the container states no overall duration.
void ProbeRecordingDuration(const std::string& path, int& seconds, int& frames);

// The two branches of the probe, for a container header already read.
// Known overall duration in microseconds -> whole seconds, rounded at half a hundredth.
int ProbeSecondsFromDuration(int64_t durationUs);
// Declared frame count of the first stream with its time base. A count the header cannot
// hold (negative, the 0x40000000 placeholder of an unfinished file, or more frames than
// the file has bytes for) is unknown: 0 frames, 0 seconds.
void ProbeFromFrameCount(int64_t declaredFrames, AVRational timeBase, uint64_t fileSize,
                         int& seconds, int& frames);

}  // namespace kestro
