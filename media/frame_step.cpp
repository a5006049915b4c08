/*
 * Steps through a stored recording frame by frame, backwards as well as forwards, with pictures
 * scaled to the pane sizes. StoreFrameSource numbers each channel's samples in the shared store
 * and copies single samples out under the store lock. FrameStepper decodes from a key sample up to
 * the frame wanted, scales the result into a cache and presents from that cache. Prepare has to
 * succeed before anything can decode; ShowFrame then moves the position, Present hands over its
 * pictures, and repeated FillCache calls decode the frames behind it so that stepping back finds
 * them ready. Channels decode in parallel, each with its own decoder, scaler and sample buffer,
 * while the position and the source's index change only between those parallel runs.
 */
#include "media/frame_step.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
}

namespace kestro {

namespace {

// Samples a decoder may take in past the frame asked for before its picture is given up
// (a damaged sample that yields no picture).
constexpr int kMaxDecoderDelay = 16;

}  // namespace

// ---- StoreFrameSource ----

StoreFrameSource::StoreFrameSource(const RecordingStore& store, std::mutex& storeLock)
    : m_store(store), m_storeLock(storeLock) {}

// Takes no lock, since Refresh calls it while already holding the store's mutex, which can't be
// locked twice. With m_indexed at 0 the next Refresh numbers the samples again from the store's
// first one.
void StoreFrameSource::Reset() {
    m_channels = {};
    m_indexed = 0;
}

// Indexes only the samples added since the last call, so repeated calls on a growing store stay
// cheap. The index is read without a lock by the const methods, so this must not run while
// channels are decoding; ShowFrame calls it before it starts them.
void StoreFrameSource::Refresh() {
    std::lock_guard lock(m_storeLock);
    const std::vector<VideoSampleStore>& video = m_store.video;
    if (video.size() < m_indexed) {
        Reset();  // the store was cleared and refilled
    }
    for (size_t i = m_indexed; i < video.size(); ++i) {
        const VideoSampleStore& sample = video[i];
        if (sample.channel >= kChannelCount) {
            continue;
        }
        ChannelIndex& ch = m_channels[sample.channel];
        // A frame number is the sample's place within its own channel. Store samples of channels
        // 0, 1, 0 become frame 0 of channel 0, frame 0 of channel 1 and frame 1 of channel 0,
        // whose storeIndex is then {0, 2}.
        const int frame = static_cast<int>(ch.storeIndex.size());
        ch.storeIndex.push_back(static_cast<int32_t>(i));
        if (sample.key) {
            if (!ch.keyFrames.empty()) {
                // Covers closed intervals only: keys 0, 30 and 90 give 60. LongestKeyInterval adds
                // the one still open at the end.
                ch.longestInterval = std::max(ch.longestInterval, frame - ch.keyFrames.back());
            }
            ch.keyFrames.push_back(frame);
        }
    }
    m_indexed = video.size();
}

int StoreFrameSource::FrameCount(int channel) const {
    if (channel < 0 || channel >= kChannelCount) {
        return 0;
    }
    return static_cast<int>(m_channels[channel].storeIndex.size());
}

// Finds the first key after the frame and goes one back. With keys 0, 30 and 60, frame 45 gives 30
// and frame 30 gives itself; -1 means no key sample precedes the frame, so it can't be decoded.
int StoreFrameSource::KeyFrameAtOrBefore(int channel, int frame) const {
    if (channel < 0 || channel >= kChannelCount) {
        return -1;
    }
    const std::vector<int32_t>& keys = m_channels[channel].keyFrames;
    const auto after = std::upper_bound(keys.begin(), keys.end(), frame);
    return after == keys.begin() ? -1 : *(after - 1);
}

int StoreFrameSource::LongestKeyInterval(int channel) const {
    if (channel < 0 || channel >= kChannelCount || m_channels[channel].keyFrames.empty()) {
        return 0;
    }
    const ChannelIndex& ch = m_channels[channel];
    // The samples since the last key count as an interval too: with keys 0, 30 and 90 and 200
    // frames, the open one of 110 exceeds the closed 60.
    return std::max(ch.longestInterval, FrameCount(channel) - ch.keyFrames.back());
}

int32_t StoreFrameSource::StoreIndexOf(int channel, int frame) const {
    if (frame < 0 || frame >= FrameCount(channel)) {
        return -1;
    }
    return m_channels[channel].storeIndex[frame];
}

// Copies under the lock so that decoding can run without it. The buffer only grows and is reused,
// so its length says nothing about the sample: `size` does.
bool StoreFrameSource::CopyFrameSample(int channel, int frame, std::vector<uint8_t>& out,
                                       size_t& size) const {
    const int32_t index = StoreIndexOf(channel, frame);
    if (index < 0) {
        return false;
    }
    std::lock_guard lock(m_storeLock);
    if (static_cast<size_t>(index) >= m_store.video.size()) {
        return false;  // cleared under us: the caller resets the source
    }
    const VideoSampleStore& sample = m_store.video[index];
    size = sample.size;
    if (out.size() < size + AV_INPUT_BUFFER_PADDING_SIZE) {
        out.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    }
    if (size > 0) {
        std::memcpy(out.data(), sample.data.get(), size);
    }
    // FFmpeg's bitstream readers may read past the end of the data, so the padding must exist and
    // be zeroed; a reused buffer would otherwise show them bytes of an earlier, longer sample.
    std::memset(out.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return true;
}

// ---- FrameStepper ----

FrameStepper::FrameStepper(FrameStepSource& source, size_t cacheCeilingBytes)
    : m_source(source), m_cache(cacheCeilingBytes) {}

FrameStepper::~FrameStepper() = default;

// Returns 0 or a negative FFmpeg error. All decoders, pictures and the position are dropped first,
// and a failure on one channel clears all of them, so no half-prepared set remains. Any codec
// other than HEVC is opened as H.264.
int FrameStepper::Prepare(AVCodecID videoCodecId,
                          const std::array<PictureSize, kChannelCount>& paneSizes) {
    m_channels = {};
    m_cache.Clear();
    m_position = -1;
    m_servedFromCache = false;
    m_fillFrom = {};
    m_sizes = paneSizes;
    const AVCodec* decoder = avcodec_find_decoder(
        videoCodecId == AV_CODEC_ID_HEVC ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!decoder) {
        return AVERROR_DECODER_NOT_FOUND;
    }
    for (Channel& ch : m_channels) {
        ch.context.reset(avcodec_alloc_context3(decoder));
        ch.packet.reset(av_packet_alloc());
        ch.frame.reset(av_frame_alloc());
        if (!ch.context || !ch.packet || !ch.frame) {
            m_channels = {};
            return AVERROR(ENOMEM);
        }
        // One thread: the picture of a sample comes out right after it, so stepping one
        // frame costs one sample.
        ch.context->thread_count = 1;
        const int rc = avcodec_open2(ch.context.get(), decoder, nullptr);
        if (rc < 0) {
            m_channels = {};
            return rc;
        }
    }
    return 0;
}

// The scalers need no reset here: CachePicture compares its key, which includes the pane size, and
// builds a new one when it differs.
void FrameStepper::SetPaneSizes(const std::array<PictureSize, kChannelCount>& paneSizes) {
    m_sizes = paneSizes;
    ConfigureCache(m_position);
}

// Keeps the decoders open but forgets what they hold, so every channel starts again at a key
// sample. Needed when the frame numbers come to mean other samples, as cached pictures are found
// by number alone.
void FrameStepper::Reset() {
    for (Channel& ch : m_channels) {
        if (ch.context) {
            avcodec_flush_buffers(ch.context.get());
        }
        ch.running = false;
        ch.draining = false;
    }
    m_cache.Clear();
    m_position = -1;
    m_servedFromCache = false;
    m_fillFrom = {};
}

// Counts samples handed to the decoders, refused ones included and empty ones not. Reset leaves
// the count alone.
int64_t FrameStepper::samplesDecoded() const {
    int64_t sent = 0;
    for (const Channel& ch : m_channels) {
        sent += ch.sent;
    }
    return sent;
}

// The cache is sized for the longest key interval among the shown channels, because stepping back
// across an interval is what would otherwise decode it again from its key for each frame. Channels
// not shown pass a default size.
void FrameStepper::ConfigureCache(int position) {
    std::array<PictureSize, kChannelCount> shown{};
    int interval = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        if (Shown(c)) {
            shown[c] = m_sizes[c];
            interval = std::max(interval, m_source.LongestKeyInterval(c));
        }
    }
    m_cache.Configure(shown, interval, position);
}

StepStatus FrameStepper::StepForward() {
    return ShowFrame(m_position < 0 ? 0 : m_position + 1);
}

StepStatus FrameStepper::StepBack() {
    if (m_position <= 0) {
        return StepStatus::AtStart;
    }
    return ShowFrame(m_position - 1);
}

// The position changes only once the frame is known to exist, so AtStart and AtEnd leave it and
// the picture shown as they were. The end is that of the longest shown channel; a shorter one
// simply has no picture there and doesn't make the step fail.
StepStatus FrameStepper::ShowFrame(int frame) {
    bool anyShown = false;
    for (int c = 0; c < kChannelCount; ++c) {
        anyShown |= Shown(c);
    }
    if (!anyShown) {
        return StepStatus::NotPrepared;
    }
    if (frame < 0) {
        return StepStatus::AtStart;
    }
    m_source.Refresh();
    int end = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        if (Shown(c)) {
            end = std::max(end, m_source.FrameCount(c));
        }
    }
    if (frame >= end) {
        return StepStatus::AtEnd;
    }
    // Set before decoding and kept when the result is NoPicture, so the next step goes on past a
    // damaged frame instead of trying it again.
    m_position = frame;
    ConfigureCache(frame);

    // Channels whose picture is not cached decode, each on a thread of its own.
    std::vector<int> missing;
    for (int c = 0; c < kChannelCount; ++c) {
        // The window behind the position has moved, so FillCache must search it from its start
        // again.
        m_fillFrom[c] = 0;
        if (Shown(c) && frame < m_source.FrameCount(c) && !m_cache.Find(c, frame)) {
            missing.push_back(c);
        }
    }
    m_servedFromCache = missing.empty();
    RunChannels(missing, [this, frame](int c) { DecodeChannelTo(c, frame, frame, false); });

    // The workers return no result, so the cache is asked again whether each picture arrived.
    for (int c = 0; c < kChannelCount; ++c) {
        if (Shown(c) && frame < m_source.FrameCount(c) && !m_cache.Find(c, frame)) {
            return StepStatus::NoPicture;
        }
    }
    return StepStatus::Ok;
}

// Decodes at most one missing target per channel and returns true if there was one, even if it
// failed to decode; calling it until it returns false fills the window. It relies on the index
// from the last ShowFrame.
bool FrameStepper::FillCache() {
    if (m_position < 0) {
        return false;
    }
    // Per shown channel, the earliest frame of the window behind the position that is not
    // cached yet: decoding up to it keeps every picture on the way.
    const int low = std::max(0, m_position - m_cache.capacityFrames() + 1);
    std::vector<int> channels;
    std::array<int, kChannelCount> target{};
    for (int c = 0; c < kChannelCount; ++c) {
        if (!Shown(c)) {
            continue;
        }
        // With position 100 and a capacity of 30 frames the window is 71 to 99, as frame 100 was
        // ShowFrame's task. If nothing is cached, the first call decodes from the key up to 71,
        // and the following ones go on from there, usually with one sample each.
        const int high = std::min(m_position, m_source.FrameCount(c));  // exclusive
        for (int f = std::max(low, m_fillFrom[c]); f < high; ++f) {
            // Frames before the channel's first key sample can never decode and are passed over,
            // or they would be picked as targets in vain.
            if (m_source.KeyFrameAtOrBefore(c, f) >= 0 && !m_cache.Find(c, f)) {
                target[c] = f;
                channels.push_back(c);
                break;
            }
        }
    }
    if (channels.empty()) {
        return false;
    }
    RunChannels(channels, [this, &target](int c) {
        // The frames before the target are cached: the next call looks after it, also when
        // the target does not decode.
        m_fillFrom[c] = target[c] + 1;
        DecodeChannelTo(c, target[c], m_position, true);
    });
    return true;
}

template <class Work>
void FrameStepper::RunChannels(const std::vector<int>& channels, Work&& work) {
    // An exception leaving a thread's function would end the program, so it is caught inside the
    // work itself.
    auto guarded = [&work](int c) {
        try {
            work(c);
        } catch (const std::exception&) {
            // No memory for a sample copy: the channel has no picture this time.
        }
    };
    if (!m_parallel || channels.size() < 2) {
        for (const int c : channels) {
            guarded(c);
        }
        return;
    }
    std::vector<std::jthread> threads;
    try {
        threads.reserve(channels.size() - 1);
    } catch (const std::exception&) {
        // No room for the list: the channels decode one after another below.
    }
    // The first channel is kept for the calling thread: four channels need three more threads.
    for (size_t i = 1; i < channels.size(); ++i) {
        try {
            threads.emplace_back(guarded, channels[i]);
        } catch (const std::exception&) {
            guarded(channels[i]);  // no thread to be had: decode it here
        }
    }
    guarded(channels[0]);
}  // the threads are joined here

// lastReceived is set one before the key so that a first picture without a time stamp is numbered
// as the key frame. The flush also ends draining, after which the decoder takes no samples
// otherwise.
void FrameStepper::RestartChannel(Channel& ch, int keyFrame) {
    avcodec_flush_buffers(ch.context.get());
    ch.nextSend = keyFrame;
    ch.lastReceived = keyFrame - 1;
    ch.running = true;
    ch.draining = false;
}

// Asks the decoder for pictures first and sends a sample only when it wants more. Frame 47 with
// its key at 30 takes samples 30 to 47 after a restart; with the decoder just past 46, only sample
// 47. Returns true only if the picture is in the cache.
bool FrameStepper::DecodeChannelTo(int channel, int frame, int position, bool keepOnTheWay) {
    if (m_cache.Find(channel, frame)) {
        return true;
    }
    Channel& ch = m_channels[channel];
    const int key = m_source.KeyFrameAtOrBefore(channel, frame);
    if (key < 0) {
        return false;  // before the channel's first key sample nothing decodes
    }
    // Go on from where the decoder stands when that is inside the interval before the
    // frame; otherwise start at the key sample.
    if (!ch.running || ch.draining || ch.lastReceived >= frame || ch.nextSend < key) {
        RestartChannel(ch, key);
    }
    const int count = m_source.FrameCount(channel);
    AVCodecContext* context = ch.context.get();
    AVFrame* picture = ch.frame.get();
    AVPacket* packet = ch.packet.get();
    for (;;) {
        int rc = avcodec_receive_frame(context, picture);
        if (rc == 0) {
            const int64_t stamp =
                picture->pts != AV_NOPTS_VALUE ? picture->pts : picture->best_effort_timestamp;
            // Samples are sent with their frame number as time stamp, so the stamp tells which
            // frame a picture belongs to even when others were lost.
            const int got = stamp != AV_NOPTS_VALUE ? static_cast<int>(stamp) : ch.lastReceived + 1;
            ch.lastReceived = got;
            bool cached = false;
            // Pictures on the way to a shown frame are decoded only as references and not scaled,
            // which keeps a step quick. When filling, WouldKeep spares the scaling of those the
            // cache would not hold.
            if (got == frame || (keepOnTheWay && got < frame && !m_cache.Find(channel, got) &&
                                 m_cache.WouldKeep(channel, got, position))) {
                cached = CachePicture(channel, got, position, *picture);
            }
            av_frame_unref(picture);
            if (got == frame) {
                return cached;
            }
            if (got > frame) {
                ch.running = false;  // the frame's own picture never came
                return false;
            }
            continue;
        }
        if (rc == AVERROR(EAGAIN)) {
            // For frame 47 this gives up once sample 63, 16 past it, was sent without its picture
            // coming out.
            if (ch.nextSend > frame + kMaxDecoderDelay) {
                ch.running = false;
                return false;
            }
            if (ch.nextSend >= count) {
                // The last frames: the decoder gives back what it still holds.
                avcodec_send_packet(context, nullptr);
                ch.draining = true;
                continue;
            }
            size_t size = 0;
            if (!m_source.CopyFrameSample(channel, ch.nextSend, ch.sample, size)) {
                ch.running = false;
                return false;
            }
            // Counted on before the check for an empty sample, so later samples keep their own
            // frame numbers.
            const int number = ch.nextSend++;
            if (size == 0) {
                continue;  // an empty sample holds no picture
            }
            packet->data = ch.sample.data();
            packet->size = static_cast<int>(std::min<size_t>(size, INT_MAX));
            packet->pts = number;
            packet->dts = number;
            packet->flags =
                m_source.KeyFrameAtOrBefore(channel, number) == number ? AV_PKT_FLAG_KEY : 0;
            rc = avcodec_send_packet(context, packet);  // copies the bytes (no buffer reference)
            av_packet_unref(packet);
            ++ch.sent;
            // A sample the decoder refuses costs its picture only.
            (void)rc;
            continue;
        }
        if (rc == AVERROR_EOF) {
            ch.running = false;  // drained: the next step starts again at a key sample
            return false;
        }
        // A picture that failed to decode: the next one may still come.
    }
}

// The scaler is made before the cache slot is taken, so a failure there leaves no entry without a
// picture.
bool FrameStepper::CachePicture(int channel, int frame, int position, const AVFrame& source) {
    if (source.width <= 0 || source.height <= 0 || source.format < 0) {
        return false;
    }
    Channel& ch = m_channels[channel];
    const PictureSize size = m_sizes[channel];
    const ScalerKey key{source.width, source.height, source.format, size.width, size.height};
    if (!ch.scaler || !(ch.scalerKey == key)) {
        ch.scaler = CreateBicubicScaler(key, 1);  // the channels already scale side by side
        ch.scalerKey = key;
        if (!ch.scaler) {
            return false;
        }
    }
    StepPicture* slot = m_cache.Insert(channel, frame, position);
    if (!slot) {
        return false;
    }
    uint8_t* planes[4] = {slot->plane[0], slot->plane[1], slot->plane[2], nullptr};
    const int pitches[4] = {slot->pitch[0], slot->pitch[1], slot->pitch[2], 0};
    if (sws_scale(ch.scaler.get(), source.data, source.linesize, 0, source.height, planes,
                  pitches) <= 0) {
        // The slot is already findable under this frame; left in place, an unfinished picture
        // would count as cached and be shown.
        m_cache.Erase(channel, frame);
        return false;
    }
    return true;
}

bool FrameStepper::CurrentPicture(int channel, YuvPicture& picture) const {
    if (channel < 0 || channel >= kChannelCount || !Shown(channel) || m_position < 0) {
        return false;
    }
    const StepPicture* cached = m_cache.Find(channel, m_position);
    if (!cached) {
        return false;
    }
    picture = cached->view();
    return true;
}

// Channels without a picture at the position are passed over. So are pictures whose size differs
// from the pane's texture, as after a resize that the cached pictures don't match yet.
void FrameStepper::Present(PictureSink& sink) const {
    for (int c = 0; c < kChannelCount; ++c) {
        YuvPicture picture;
        if (!CurrentPicture(c, picture)) {
            continue;
        }
        const int pane = kChannelPane[c];
        const PictureSize size = sink.PaneTextureSize(pane);
        if (size.width == picture.width && size.height == picture.height) {
            sink.PresentPicture(pane, picture);
        }
    }
}

}  // namespace kestro
