// Decodes the stored video samples of a recording into pictures for the four panes.
//
// Each channel 0..3 has its own parser, decoder and frame. Every decoded picture is scaled
// to the size of its pane (planar YUV 4:2:0, bicubic) and handed to a PictureSink: the
// presentation in the viewer, a checksum printer in kestro-dump, a recorder in tests.
//
// A VideoDecoder is used by one thread at a time (the decoder thread in the viewer, a plain
// loop in tools and tests). It reads the EngineState afresh for every packet and picture.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "media/engine_state.h"
#include "media/ffmpeg_handles.h"

namespace kestro {

// Frame threads of each channel's software decoder. Four channels of 1080p at 30 pictures a
// second need more than one processor; with three threads a picture comes two packets late
// (67 ms at 30 per second).
inline constexpr int kDefaultDecoderThreads = 3;
// Slice threads of each channel's scaler: 0 is one per processor.
inline constexpr int kDefaultScalerThreads = 0;

// Name of the hardware device type tried in hardware decoding mode.
inline constexpr const char* kHardwareDeviceName = "vaapi";

struct PictureSize {
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// One planar YUV 4:2:0 picture: plane 0 is width x height, planes 1 and 2 are
// ceil(width / 2) x ceil(height / 2). Pitches are in bytes.
struct YuvPicture {
    const uint8_t* plane[3] = {};
    int pitch[3] = {};
    int width = 0;
    int height = 0;
};

// Where decoded pictures go. Called on the decoding thread.
class PictureSink {
  public:
    virtual ~PictureSink() = default;
    // Size a picture for `pane` must have now; empty when the pane takes no picture (it has
    // no texture).
    virtual PictureSize PaneTextureSize(int pane) = 0;
    // Shows one picture of PaneTextureSize in `pane`. A picture of another size (the pane
    // was rebuilt meanwhile) is dropped by the sink.
    virtual void PresentPicture(int pane, const YuvPicture& picture) = 0;
};

// What a scaler converts: source size and format to pane size (always YUV 4:2:0).
struct ScalerKey {
    int sourceWidth = 0;
    int sourceHeight = 0;
    int sourceFormat = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScalerKey&, const ScalerKey&) = default;
};

// Decoding state of one channel, valid from PrepareVideoDecoders to ReleaseVideoDecoders.
struct ChannelDecoder {
    PacketPtr packet;  // receives each parsed packet
    const AVCodec* decoder = nullptr;
    ParserPtr parser;
    CodecContextPtr context;  // opened with default settings; parameter sets come in band
    FramePtr frame;           // receives decoded frames
    BufferRefPtr device;      // hardware device (hardware mode only)

    // Scaling to the pane, kept while source and pane stay the same.
    SwsContextPtr scaler;
    ScalerKey scalerKey;
    FramePtr picture;   // pane-sized YUV 4:2:0 destination
    FramePtr transfer;  // hardware frame copied to system memory

    // Packets were withheld from the decoder (pane not shown): feed it again from the next
    // key packet, so that it never decodes against missing reference pictures.
    bool waitForKey = false;
    // Packets the frame-threaded decoder takes in before its first picture after a start, a
    // reset or a flush: decoding them is not paced, so the first picture after a seek comes
    // as soon as it is decoded instead of a frame period per withheld packet later.
    int unpacedPackets = 0;
    int64_t packetsSent = 0;    // packets given to the decoder since it was prepared
    int64_t picturesShown = 0;  // pictures handed to the sink
    // Seek serial of the samples decoded last; a sample of another serial starts the channel
    // afresh (see DecodeSample).
    uint32_t serial = 0;
};

class VideoDecoder {
  public:
    // `state` and `sink` must outlive the decoder.
    VideoDecoder(EngineState& state, PictureSink& sink);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Sets up channels 0..3 in order for a recording whose first video stream has
    // `videoCodecId` (HEVC decodes as H.265, anything else as H.264), stopping at the first
    // failure. Reads the decoding mode from the state. In hardware mode, where no device of
    // kHardwareDeviceName can be created, no channel gets a decoder.
    void PrepareVideoDecoders(AVCodecID videoCodecId);
    // Parses one stored sample of `channel` and decodes and shows the packets it yields.
    // Stops early when m_playbackRunning is cleared. Nothing happens for a channel without
    // a decoder. `serial` is the seek serial the sample was taken under (0 for a plain run
    // without jumps): the first sample of a channel with a serial other than the one before
    // drops what the channel's parser and decoder still hold and waits for a key packet, so
    // nothing from before a jump is shown after it.
    void DecodeSample(int channel, const uint8_t* sample, size_t size, uint32_t serial = 0);
    // Decodes one parsed packet of `channel` and shows its pictures in the channel's pane.
    // 0, or a negative FFmpeg error code.
    int DecodeAndShow(int channel, AVPacket* packet);
    // End of the recording: hands the last packet each parser holds to its decoder and shows
    // every picture the decoders still hold; a channel that has decoded nothing under
    // `serial` drops what it holds instead. The decoders can be used again afterwards.
    void FlushVideoDecoders(uint32_t serial = 0);
    void ReleaseVideoDecoders();

    // Pixel format callback of hardware decoding: the device's hardware pixel format when
    // the decoder offers it, otherwise none (the packet then fails to decode).
    static AVPixelFormat SelectHardwareFormat(AVCodecContext* context,
                                              const AVPixelFormat* offered);
    // Hardware pixel format of a device type; none for types the viewer does not accept.
    static AVPixelFormat HardwarePixelFormat(AVHWDeviceType type);
    // Hardware mode draws only part of the pictures above normal speed: at exponent e > 0,
    // the sample at `videoReadIndex` is skipped when index mod 2^(e+1) > 1.
    static bool HardwareSkipsSample(int videoReadIndex, int speedExponent);

    // Called with the channel after each packet DecodeSample or FlushVideoDecoders has
    // decoded, and after each held picture FlushVideoDecoders shows; the decoder thread paces
    // playback here.
    void setPacketDecodedHook(std::function<void(int channel)> hook) {
        m_packetDecoded = std::move(hook);
    }
    // Threads each channel's decoder may use (default kDefaultDecoderThreads): 1 decodes on
    // the calling thread only; more decode several pictures of a channel at once (and the
    // channels alongside each other), which delays each picture by threads - 1 packets
    // (FlushVideoDecoders shows the held ones, a new seek serial drops them). Takes effect at the
    // next PrepareVideoDecoders.
    void setDecoderThreads(int threads) { m_decoderThreads = threads < 1 ? 1 : threads; }
    // Threads each channel's scaler may use (default kDefaultScalerThreads; slices of the
    // picture, the result does not depend on it); 0 takes one per processor. Takes effect
    // with the next scaler.
    void setScalerThreads(int threads) { m_scalerThreads = threads < 0 ? 0 : threads; }

    // Codec label of the last PrepareVideoDecoders, "H264" or "H265"; empty before. May be
    // read from any thread.
    const char* codecLabel() const { return m_codecLabel.load(); }
    bool hasDecoder(int channel) const { return m_channels[channel].frame != nullptr; }
    bool hardwareMode() const { return !m_softwareDecode; }
    AVHWDeviceType hwDeviceType() const { return m_hwDeviceType; }
    AVPixelFormat hwPixelFormat() const { return m_hwPixelFormat; }
    const ChannelDecoder& channel(int c) const { return m_channels[c]; }

  private:
    bool PrepareChannel(ChannelDecoder& ch, AVCodecID videoCodecId);
    // Hands one packet the parser of `channel` produced to DecodeAndShow; true when the
    // decoder took it.
    bool DecodeParsedPacket(int channel, uint8_t* data, int size);
    // Receives every frame the decoder has ready and shows it in `pane`; with
    // `paceEachPicture` the packet hook runs after each picture shown.
    int ReceiveAndShow(int channel, int pane, bool paceEachPicture);
    // Scales `source` to the pane and hands it to the sink. Returns 0 or an error.
    int ScaleAndPresent(ChannelDecoder& ch, int pane, const AVFrame& source);
    // Drops what the channel's parser and decoder hold; the channel then waits for a key
    // packet.
    void ResetChannel(ChannelDecoder& ch);
    // Whether `pane` takes pictures now; its picture size in `size`.
    bool PaneTakesPictures(int pane, PictureSize& size) const;

    EngineState& m_state;
    PictureSink& m_sink;
    ChannelDecoder m_channels[kChannelCount];  // decoding thread only
    std::vector<uint8_t> m_sampleCopy;         // decoding thread only; padded sample
    // Settings: changed only while no decoding runs.
    std::function<void(int)> m_packetDecoded;
    int m_decoderThreads = kDefaultDecoderThreads;
    int m_scalerThreads = kDefaultScalerThreads;

    // Fixed by PrepareVideoDecoders, read on the decoding thread only.
    bool m_softwareDecode = true;
    AVHWDeviceType m_hwDeviceType = AV_HWDEVICE_TYPE_NONE;
    AVPixelFormat m_hwPixelFormat = AV_PIX_FMT_NONE;  // also read by SelectHardwareFormat
    std::atomic<const char*> m_codecLabel{""};        // atomic: queried by the UI thread
};

}  // namespace kestro
