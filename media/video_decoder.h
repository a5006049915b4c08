// Decodes the stored video samples of a recording into pictures for the four panes.
//
// Each channel 0..3 has its own parser, decoder and frame. Every decoded picture is scaled
// to the size of its pane (planar YUV 4:2:0, bicubic) and handed to a PictureSink: the
// presentation in the viewer, a checksum printer in kestro-dump, a recorder in tests.
//
// A VideoDecoder is used by one thread at a time (the decoder thread in the viewer, a plain
// loop in tools and tests). It reads the EngineState afresh for every packet and picture.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "media/engine_state.h"
#include "media/ffmpeg_handles.h"
#include "media/frame_presenter.h"
#include "media/worker_pool.h"

namespace kestro {

// Frame threads of each channel's software decoder. The channels are decoded side by side,
// one worker each (DecodeFrameSet), so four channels already keep both processors busy;
// frame threads on top cost synchronisation (see bench/README.md) and delay every picture,
// after a seek too, by threads - 1 packets.
inline constexpr int kDefaultDecoderThreads = 1;
// A channel whose pictures are larger than 1920x1088 (a 4K front camera) needs more than one
// processor to decode in real time: its decoder gets this many frame threads at least. With
// several pictures of it in flight its threads go on decoding while the other channels'
// workers start the next frame-set (bench/README.md: five show the most pictures of a 4K
// recording on two processors).
inline constexpr int64_t kLargePicturePixels = int64_t{1920} * 1088;
inline constexpr int kLargePictureDecoderThreads = 5;
// A channel that keeps this many pictures is not held back by one still to catch up (a
// channel that stopped giving pictures): more than the viewer keeps decoded ahead plus the
// delay of the most frame threads.
inline constexpr size_t kMostKeptPictures = 12;
// Slice threads of each channel's scaler: 1, since the channels are scaled side by side;
// 0 is one per processor.
inline constexpr int kDefaultScalerThreads = 1;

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

// Bicubic to YUV 4:2:0 without filters or extra flags, like sws_getContext(..., SWS_BICUBIC,
// nullptr, nullptr, nullptr) and the ffmpeg CLI's scale=W:H:flags=bicubic, with `threads`
// slice threads. Null when the scaler cannot be made.
SwsContextPtr CreateBicubicScaler(const ScalerKey& key, int threads);

// One video sample of a frame-set: a channel-0 sample and the samples of the other channels
// that follow it up to the next one, which the decoder thread decodes together.
struct FrameSetSample {
    int channel = 0;
    int64_t frame = 0;  // the channel-0 frame the sample belongs to
    const uint8_t* data = nullptr;
    size_t size = 0;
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
    int threads = 1;            // frame threads of the software decoder
    int64_t packetsSent = 0;    // packets given to the decoder since it was prepared
    int64_t picturesShown = 0;  // pictures handed to the sink
    // Seek serial of the samples decoded last; a sample of another serial starts the channel
    // afresh (see DecodeSample).
    uint32_t serial = 0;
    std::vector<uint8_t> sampleCopy;  // the sample with zeroed padding, for the parser

    // Frame-sets (DecodeFrameSet): pictures decoded and not yet presented, oldest first, each
    // with its frame number as pts; emptied frames kept for reuse; the frame number of the
    // picture shown last (-1: none). Guarded by VideoDecoder::m_keptLock: the channel's
    // worker adds pictures while the decoding thread presents (StartFrameSet).
    std::deque<FramePtr> pending;
    std::vector<FramePtr> spare;
    int64_t shownFrame = -1;
    // The picture of the frame being presented (decoding thread only).
    FramePtr taken;
    bool takenScaled = false;
    // Whether the channel was decoding pictures when the frame-set under way started
    // (decoding thread only).
    bool decodingAtStart = false;
};

class VideoDecoder : public FrameSource {
  public:
    // `state` and `sink` must outlive the decoder.
    VideoDecoder(EngineState& state, PictureSink& sink);
    ~VideoDecoder() override;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Sets up channels 0..3 in order for a recording whose first video stream has
    // `videoCodecId` (HEVC decodes as H.265, anything else as H.264), stopping at the first
    // failure. Reads the decoding mode from the state. In hardware mode, where no device of
    // kHardwareDeviceName can be created, no channel gets a decoder.
    void PrepareVideoDecoders(AVCodecID videoCodecId);
    // Pixels of each channel's pictures as the recording's headers declare them (0: not
    // known), for the next PrepareVideoDecoders: larger pictures than kLargePicturePixels get
    // kLargePictureDecoderThreads frame threads. Changed only while no decoding runs.
    void setChannelPixels(const std::array<int64_t, kChannelCount>& pixels) {
        m_channelPixels = pixels;
    }
    // Parses one stored sample of `channel` and decodes and shows the packets it yields.
    // Stops early when m_playbackRunning is cleared. Nothing happens for a channel without
    // a decoder. `serial` is the seek serial the sample was taken under (0 for a plain run
    // without jumps): the first sample of a channel with a serial other than the one before
    // drops what the channel's parser and decoder still hold and waits for a key packet, so
    // nothing from before a jump is shown after it.
    // `readIndex` is the store's read position after the sample: hardware decoding skips
    // pictures by it above normal speed (HardwareSkipsSample).
    void DecodeSample(int channel, const uint8_t* sample, size_t size, uint32_t serial = 0,
                      int32_t readIndex = 0);
    // Decodes one parsed packet of `channel` and shows its pictures in the channel's pane.
    // 0, or a negative FFmpeg error code.
    int DecodeAndShow(int channel, AVPacket* packet);
    // End of the recording: hands the last packet each parser holds to its decoder and shows
    // every picture the decoders still hold; a channel that has decoded nothing under
    // `serial` drops what it holds instead. The decoders can be used again afterwards.
    void FlushVideoDecoders(uint32_t serial = 0);
    void ReleaseVideoDecoders();

    // ---- Frame-sets: the decoder thread of the viewer --------------------------------------
    // The channels are decoded side by side, each on its own worker (the calling thread takes
    // the first channel), and their pictures are kept until the caller presents or drops a
    // whole frame at once, so the panes always show pictures of the same moment. All calls
    // come from one thread; the workers are joined before each call returns.

    // Decodes the samples of one frame-set (channels in any order; `serial` as for
    // DecodeSample) and keeps the pictures they yield. Returns when every channel is done.
    void DecodeFrameSet(std::span<const FrameSetSample> samples, uint32_t serial);
    // The same, started on the workers (every channel on a worker of its own) while the
    // calling thread goes on presenting what is already decoded; `done` is called on the
    // worker that finishes last. `samples` must stay valid until JoinFrameSet. Until then
    // the caller may use NextCompleteFrame, TakeFrame, ScaleTakenFrame (on the calling
    // thread then), PresentTakenFrame, DropTakenFrame, KeptFrames, ShownFrames,
    // PicturesExpected and SetSkipNonReference (from the next frame-set on); every other
    // call joins the frame-set first.
    void StartFrameSet(std::span<const FrameSetSample> samples, uint32_t serial,
                       std::function<void()> done);
    void JoinFrameSet();
    // Pictures kept and not yet presented by the channel that keeps most.
    int KeptFrames() const;
    // End of the recording: every channel gives up the pictures its parser and decoder still
    // hold (as FlushVideoDecoders, but kept).
    void DrainFrameSets(uint32_t serial);
    // The oldest frame every decoding channel has a picture for. A channel still to catch up
    // (its decoder holds pictures longer) is waited for, unless another channel already keeps
    // several pictures or `draining` is set. None when no picture is kept.
    std::optional<int64_t> NextCompleteFrame(bool draining) const override;
    // Takes the pictures of `frame` out of what is kept (older ones are dropped); returns the
    // number of channels that have one.
    int TakeFrame(int64_t frame) override;
    // Scales the taken pictures to their panes, side by side.
    void ScaleTakenFrame() override;
    // Shows the scaled taken pictures, each in its pane, and lets go of them.
    void PresentTakenFrame() override;
    // Lets go of the taken pictures without showing them.
    void DropTakenFrame() override;
    // Drops every kept picture (a jump, a stop).
    void DropKeptPictures();
    // Drops the kept pictures of frames before `frame` (resuming after frame steps).
    void DropKeptPicturesBefore(int64_t frame);
    // Drops every kept picture and what the parsers and decoders hold; each channel then
    // waits for its next key packet (catching up by skipping samples).
    void RestartAtKeyFrames();
    // Whether any channel with a decoder has a pane that takes pictures now.
    bool PicturesExpected() const;
    // Whether the decoders skip non-reference pictures (AVDISCARD_NONREF) from the next
    // frame-set on; channel-0 pictures skipped so are counted.
    void SetSkipNonReference(bool skip) override;
    bool skippingNonReference() const { return m_skipNonReference; }
    int64_t nonReferenceSkipped() const { return m_nonReferenceSkipped; }
    // Frame number of the picture each pane shows (-1: none from this decoder).
    std::array<int64_t, kPaneCount> ShownFrames() const override;
    // True for an Annex-B access unit whose picture no other picture refers to (H.264
    // nal_ref_idc 0; H.265 a sub-layer non-reference slice).
    static bool IsNonReferencePicture(std::span<const uint8_t> unit, AVCodecID codec);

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
    // Decoded pictures are shown at once (DecodeSample) or kept (DecodeFrameSet).
    enum class Output { Show, Keep };

    bool PrepareChannel(ChannelDecoder& ch, AVCodecID videoCodecId);
    // Parses one sample of `channel` and decodes the packets it yields; `frame` goes with
    // them as their pts.
    void DecodeChannelSample(int channel, const uint8_t* sample, size_t size, uint32_t serial,
                             int64_t frame, Output output);
    // Hands one packet the parser of `channel` produced to the decoder; true when the
    // decoder took it.
    bool DecodeParsedPacket(int channel, uint8_t* data, int size, Output output);
    // Sends a packet (the pane's checks and the wait for a key packet first) and receives
    // what it yields.
    int SendPacket(int channel, AVPacket* packet, Output output);
    // Receives every frame the decoder has ready and shows it in `pane`; with
    // `paceEachPicture` the packet hook runs after each picture shown.
    int ReceiveAndShow(int channel, int pane, bool paceEachPicture);
    // Receives every frame the decoder has ready and keeps it.
    int ReceiveAndKeep(int channel);
    // The end of a channel's stream, shown or kept (FlushVideoDecoders, DrainFrameSets).
    void FlushChannel(int channel, uint32_t serial, Output output);
    // Scales `source` to the pane into the channel's picture. Returns 0 or an error.
    int Scale(ChannelDecoder& ch, int pane, const AVFrame& source);
    // Hands the channel's scaled picture to the sink.
    void Present(ChannelDecoder& ch, int pane);
    // Scales `source` to the pane and hands it to the sink. Returns 0 or an error.
    int ScaleAndPresent(ChannelDecoder& ch, int pane, const AVFrame& source);
    // Runs job(channel) for each listed channel, side by side.
    void RunChannels(std::span<const int> channels, const std::function<void(int)>& job);
    // Drops what the channel's parser and decoder hold; the channel then waits for a key
    // packet.
    void ResetChannel(ChannelDecoder& ch);
    // Whether `pane` takes pictures now; its picture size in `size`.
    bool PaneTakesPictures(int pane, PictureSize& size) const;

    EngineState& m_state;
    // The read position DecodeSample was given (the decoding thread's).
    int32_t m_sampleReadIndex = 0;
    PictureSink& m_sink;
    // Each channel is used by one thread at a time: the decoding thread, or during a
    // frame-set the worker it hands the channel to (joined before the call returns).
    ChannelDecoder m_channels[kChannelCount];
    std::unique_ptr<WorkerPool> m_workers;  // decoding thread; started on the first frame-set
    // Guards each channel's pending, spare and shownFrame.
    mutable std::mutex m_keptLock;
    bool m_underWay = false;  // decoding thread: a frame-set started and not yet joined
    // Decoding thread: whether non-reference pictures are to be skipped; the workers read
    // m_skipApplied, set from it while no frame-set is under way.
    bool m_skipNonReference = false;
    bool m_skipApplied = false;
    // Written by the worker of channel 0 during a frame-set, read by anyone.
    std::atomic<int64_t> m_nonReferenceSkipped{0};
    // Whether channel c is decoding pictures (live, or as at the start of the frame-set
    // under way); decoding thread.
    bool ChannelDecoding(int c) const;
    void ApplySkipNonReference();
    AVCodecID m_codecId = AV_CODEC_ID_NONE;  // fixed by PrepareVideoDecoders
    // Settings: changed only while no decoding runs.
    std::function<void(int)> m_packetDecoded;
    int m_decoderThreads = kDefaultDecoderThreads;
    std::array<int64_t, kChannelCount> m_channelPixels{};
    int m_scalerThreads = kDefaultScalerThreads;

    // Fixed by PrepareVideoDecoders, read on the decoding thread only.
    bool m_softwareDecode = true;
    AVHWDeviceType m_hwDeviceType = AV_HWDEVICE_TYPE_NONE;
    AVPixelFormat m_hwPixelFormat = AV_PIX_FMT_NONE;  // also read by SelectHardwareFormat
    std::atomic<const char*> m_codecLabel{""};        // atomic: queried by the UI thread
};

// Decodes a recording's video samples, given in file order, as the viewer does (frame-sets,
// the channels side by side) and shows every picture as soon as its frame is complete, with
// no clock: tools and benchmarks.
class FrameSetFeeder {
  public:
    explicit FrameSetFeeder(VideoDecoder& decoder) : m_decoder(decoder) {}
    // One video sample; a channel-0 sample starts the next frame-set.
    void Add(int channel, std::span<const uint8_t> bytes);
    // The end of the recording: the last frame-set, then every picture still held.
    void Finish();

  private:
    void DecodeSet();
    void ShowComplete(bool draining);

    VideoDecoder& m_decoder;
    std::vector<std::vector<uint8_t>> m_copies;  // the samples of the set
    std::vector<FrameSetSample> m_set;
    int64_t m_frame = -1;
};

}  // namespace kestro
