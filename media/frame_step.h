// Frame stepping: the exact picture of one frame number on every shown channel, one frame
// forward, one frame back.
//
// Frame N of channel c is the channel's N-th video sample in file order (counted from 0),
// which is also the N-th picture the ffmpeg CLI decodes from that stream: the recordings
// have no reordered pictures. The position of a FrameStepper is one frame number for all
// shown channels (the engine's channel-0 frame clock).
//
//  - ShowFrame(N) decodes each shown channel from its key sample at or before N up to N and
//    keeps the scaled picture of exactly N (bicubic to the pane size, as VideoDecoder does).
//    When the channel's decoder already stands inside that interval before N, it goes on
//    from there instead. Only the picture of N is scaled: scaling a 1080p picture costs
//    more than decoding it.
//  - StepForward() is ShowFrame(position + 1): one more sample for a decoder that stands at
//    the position.
//  - StepBack() is ShowFrame(position - 1): from the StepPictureCache when the picture is
//    there (no decoding); otherwise as ShowFrame, which across a key frame decodes the
//    previous interval from its key sample.
//  - FillCache(), called by the owner while paused and idle, fills the cache with the
//    pictures behind the position (up to its capacity: the interval before the position,
//    across its key frame), one sample per channel and call, so the next steps back are
//    served from the cache. Every picture shown is kept there too. With a ceiling smaller
//    than an interval the cache holds the pictures nearest behind the position; a step
//    back past them decodes from the interval's key sample again, and FillCache then fills
//    the window behind the new position.
//
// Pictures are decoded in software, one decoder per shown channel with one thread of its
// own, so each picture comes out with the packet that holds it; the shown channels decode
// alongside each other on threads started for the step (joined before it returns).
//
// Threads: a FrameStepper is used by one thread at a time (the decoder thread in the
// viewer). The source's Refresh runs on that thread before each step; during a step the
// channel threads only read the source's index and copy samples under its lock.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "media/engine_state.h"
#include "media/ffmpeg_handles.h"
#include "media/recording_store.h"
#include "media/step_cache.h"
#include "media/video_decoder.h"

namespace kestro {

// The stored video samples a stepper decodes, as numbered frames per channel.
class FrameStepSource {
  public:
    virtual ~FrameStepSource() = default;
    // Stepping thread, before each step: takes in the samples stored since the last call.
    virtual void Refresh() = 0;
    // The rest may be called from several threads at once between two Refresh calls.
    virtual int FrameCount(int channel) const = 0;
    // The last key frame at or before `frame`; -1 when there is none.
    virtual int KeyFrameAtOrBefore(int channel, int frame) const = 0;
    // Frames of the longest key-frame interval of `channel` known (a key frame to the next,
    // or to the last frame); 0 without key frames.
    virtual int LongestKeyInterval(int channel) const = 0;
    // Copies the sample of `frame` into `out` (grown as needed, with
    // AV_INPUT_BUFFER_PADDING_SIZE zero bytes behind it) and sets `size`; false when the
    // frame does not exist.
    virtual bool CopyFrameSample(int channel, int frame, std::vector<uint8_t>& out,
                                 size_t& size) const = 0;
};

// The frames of a RecordingStore, indexed per channel. `storeLock` is the lock that guards
// the store (the engine's m_storeLock); it is taken for Refresh and for every sample copied.
// After the store is cleared for another recording, call Reset (a store that became
// shorter is indexed afresh by itself).
class StoreFrameSource final : public FrameStepSource {
  public:
    StoreFrameSource(const RecordingStore& store, std::mutex& storeLock);

    void Refresh() override;
    void Reset();
    int FrameCount(int channel) const override;
    int KeyFrameAtOrBefore(int channel, int frame) const override;
    int LongestKeyInterval(int channel) const override;
    bool CopyFrameSample(int channel, int frame, std::vector<uint8_t>& out,
                         size_t& size) const override;
    // Index in the store's video array of `frame` of `channel` (where playing goes on from a
    // stepped position); -1 when it does not exist.
    int32_t StoreIndexOf(int channel, int frame) const;

  private:
    struct ChannelIndex {
        std::vector<int32_t> storeIndex;  // per frame
        std::vector<int32_t> keyFrames;   // frame numbers of key samples, ascending
        int longestInterval = 0;          // between key frames already known
    };

    const RecordingStore& m_store;
    std::mutex& m_storeLock;
    // Written by Refresh and Reset on the stepping thread, read by the channel threads
    // between two calls of it (a step never overlaps a Refresh).
    std::array<ChannelIndex, kChannelCount> m_channels;
    size_t m_indexed = 0;  // store entries indexed
};

enum class StepStatus {
    Ok,          // every shown channel that has the frame shows exactly it
    NoPicture,   // a shown channel has the frame but it did not decode (before its first
                 // key sample, a damaged sample, no memory); the others are shown
    AtStart,     // a step back at frame 0: nothing changed
    AtEnd,       // past the last frame of every shown channel: nothing changed
    NotPrepared  // no decoder (Prepare was not called or failed), or no channel shown
};

class FrameStepper {
  public:
    // `source` must outlive the stepper.
    explicit FrameStepper(FrameStepSource& source,
                          size_t cacheCeilingBytes = kDefaultStepCacheBytes);
    ~FrameStepper();
    FrameStepper(const FrameStepper&) = delete;
    FrameStepper& operator=(const FrameStepper&) = delete;

    // Opens one decoder per channel for a recording whose first video stream has
    // `videoCodecId` (HEVC as H.265, anything else as H.264) and shows the channels whose
    // `paneSizes` are not empty (channel c at paneSizes[c], its pane's picture size).
    // Forgets the position and the cache. 0, or a negative FFmpeg error code.
    int Prepare(AVCodecID videoCodecId, const std::array<PictureSize, kChannelCount>& paneSizes);
    // New pane sizes or shown channels (after a layout or a pane shown alone): channels whose
    // size changed lose their cached pictures; the position stays and the next step decodes
    // them at the new size.
    void SetPaneSizes(const std::array<PictureSize, kChannelCount>& paneSizes);
    // Forgets the position, the cache and what the decoders hold (another recording).
    void Reset();

    // Exactly frame `frame` on every shown channel; the position becomes `frame` unless the
    // result is AtStart, AtEnd or NotPrepared.
    StepStatus ShowFrame(int frame);
    // Position + 1 (frame 0 before the first step).
    StepStatus StepForward();
    // Position - 1; AtStart at frame 0 and before the first step.
    StepStatus StepBack();
    // While paused and idle: decodes every shown channel up to the next picture behind the
    // position that the cache keeps and is missing (the interval before the position,
    // across its key frame when the capacity reaches that far) and caches it: one sample
    // per channel when the decoder stands just before it, else from its key sample. False
    // when nothing is left to fill. Call it again between commands until it returns false.
    bool FillCache();

    // Frame shown; -1 before the first step.
    int position() const { return m_position; }
    // Picture of `channel` at the position, valid until the next call that changes the
    // stepper; false when the channel is not shown, has no such frame or it did not decode.
    bool CurrentPicture(int channel, YuvPicture& picture) const;
    // Hands the current picture of every shown channel to `sink` in its pane (channel c in
    // pane kChannelPane[c]) when the pane's size is still the picture's.
    void Present(PictureSink& sink) const;
    // Whether the last step took every picture from the cache, without decoding.
    bool servedFromCache() const { return m_servedFromCache; }
    const StepPictureCache& cache() const { return m_cache; }

    // Shown channels decode on threads of their own during a step (default on); off, they
    // decode one after another on the calling thread.
    void setParallel(bool parallel) { m_parallel = parallel; }
    // Frames decoded (handed to a decoder) by all channels since Prepare; for tests and
    // benchmarks.
    int64_t samplesDecoded() const;

  private:
    struct Channel {
        CodecContextPtr context;
        PacketPtr packet;
        FramePtr frame;
        SwsContextPtr scaler;
        ScalerKey scalerKey;
        std::vector<uint8_t> sample;
        int nextSend = 0;       // frame whose sample the decoder takes next
        int lastReceived = -1;  // frame of the last picture out of the decoder
        bool running = false;   // holds a valid reference chain up to lastReceived
        bool draining = false;  // told that no more samples come; needs a flush
        int64_t sent = 0;
    };

    // Decodes `channel` up to exactly `frame` and leaves its picture in the cache; with
    // `keepOnTheWay` also the pictures before it that the cache keeps at `position`. True
    // when the picture of `frame` is there.
    bool DecodeChannelTo(int channel, int frame, int position, bool keepOnTheWay);
    // Runs `work(channel)` for each of `channels`, on threads of their own when parallel.
    template <class Work>
    void RunChannels(const std::vector<int>& channels, Work&& work);
    // Scales the decoder's picture of `frame` into the cache, kept by its nearness to
    // `position` (the frame being decoded to).
    bool CachePicture(int channel, int frame, int position, const AVFrame& source);
    void RestartChannel(Channel& ch, int keyFrame);
    // Sizes the cache from the source's intervals.
    void ConfigureCache(int position);
    bool Shown(int channel) const {
        return m_channels[channel].context && !m_sizes[channel].empty();
    }

    FrameStepSource& m_source;
    StepPictureCache m_cache;
    std::array<PictureSize, kChannelCount> m_sizes{};
    // Each channel's decoder is touched only by the thread decoding that channel during a
    // step, and by the owner's thread between steps.
    std::array<Channel, kChannelCount> m_channels;
    int m_position = -1;
    // Per channel, the frame FillCache starts looking at (the window's frames before it are
    // cached or do not decode); reset by every step. Written by the channel's own thread
    // during FillCache, read by the owner's thread between calls.
    std::array<int, kChannelCount> m_fillFrom{};
    bool m_servedFromCache = false;
    bool m_parallel = true;
};

}  // namespace kestro
