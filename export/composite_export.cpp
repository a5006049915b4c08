// Composite mode. Threads:
//   reader (the calling thread)  reads the recording once: video samples of the chosen
//                                channels into one queue per channel (from the key sample at
//                                or before In), the sound of the range into the PCM store, the
//                                GPS and G-sensor values into the telemetry timeline;
//   one decoder per channel      decodes its queue, drops the pictures before In and scales
//                                every picture straight into its place in the canvas of its
//                                output frame (a ring of canvases);
//   encoder                      waits for each canvas to be complete, draws the overlay,
//                                encodes it with libx264, encodes the sound up to that picture
//                                with AAC and writes both into the MP4.
// Output frame i is the recording's frame In + i in every channel, so the first picture is
// the one at In. A channel that has ended (or has a gap) shows black (or its last picture).
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
}

#include "export/aac_encoder.h"
#include "export/composite_layout.h"
#include "export/export_internal.h"
#include "export/output_file.h"
#include "export/overlay.h"

namespace kestro {

namespace {

// Canvases in flight between the decoders and the encoder.
constexpr int kCanvasCount = 4;
// Samples a channel's queue holds before the reader waits (two seconds at 30 frames a
// second); the reader never waits while another channel's decoder has nothing to do.
constexpr size_t kQueueSamples = 60;
// libx264 settings of the composite.
constexpr char kX264Preset[] = "veryfast";
constexpr char kX264Crf[] = "23";

// Stops every thread of the export: the first failure wins.
class Abort {
  public:
    void Fail(ExportResult result) {
        std::lock_guard lock(m_lock);
        if (!m_failed.load()) {
            m_result = std::move(result);
            m_failed.store(true);
        }
    }
    bool failed() const { return m_failed.load(); }
    ExportResult result() const {
        std::lock_guard lock(m_lock);
        return m_result;
    }

  private:
    mutable std::mutex m_lock;
    ExportResult m_result;              // guarded by m_lock
    std::atomic<bool> m_failed{false};  // atomic: polled by every thread
};

// The video samples of each channel, from the reader to the decoders.
class SampleQueues {
  public:
    // Hands `packet` to `channel`. Waits while that queue is full, unless another decoder
    // is waiting for samples (so a channel far ahead in the file never stalls the others).
    // False when the export stopped.
    bool Push(int channel, PacketPtr packet) {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] {
            return m_stopped || m_queue[channel].size() < kQueueSamples || m_starving > 0;
        });
        if (m_stopped) {
            return false;
        }
        if (m_abandoned[channel]) {
            return true;  // its decoder has all it needs
        }
        m_queue[channel].push_back(std::move(packet));
        m_changed.notify_all();
        return true;
    }
    // No more samples for `channel`.
    void Close(int channel) {
        std::lock_guard lock(m_lock);
        m_closed[channel] = true;
        m_changed.notify_all();
    }
    void CloseAll() {
        std::lock_guard lock(m_lock);
        for (bool& closed : m_closed) {
            closed = true;
        }
        m_changed.notify_all();
    }
    void Stop() {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_changed.notify_all();
    }
    // The decoder of `channel` takes no more samples: what comes for it is dropped.
    void Abandon(int channel) {
        std::lock_guard lock(m_lock);
        m_abandoned[channel] = true;
        m_queue[channel].clear();
        m_changed.notify_all();
    }
    // The next sample of `channel`; null at its end or when the export stopped.
    PacketPtr Pop(int channel) {
        std::unique_lock lock(m_lock);
        if (m_queue[channel].empty() && !m_closed[channel] && !m_stopped) {
            ++m_starving;
            m_changed.notify_all();
            m_changed.wait(
                lock, [&] { return m_stopped || m_closed[channel] || !m_queue[channel].empty(); });
            --m_starving;
        }
        if (m_stopped || m_queue[channel].empty()) {
            return nullptr;
        }
        PacketPtr packet = std::move(m_queue[channel].front());
        m_queue[channel].pop_front();
        m_changed.notify_all();
        return packet;
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;  // any change below
    std::deque<PacketPtr> m_queue[4];   // guarded by m_lock
    bool m_closed[4] = {};              // guarded by m_lock
    bool m_abandoned[4] = {};           // guarded by m_lock
    bool m_stopped = false;             // guarded by m_lock
    int m_starving = 0;                 // guarded by m_lock: decoders waiting for samples
};

// The canvases of the output frames in flight. Canvas k % kCanvasCount belongs to output
// frame k from the time the encoder has released frame k - kCanvasCount.
class CanvasRing {
  public:
    enum class Wait { Ready, Ended, Stopped };

    bool Allocate(int width, int height, const std::vector<int>& channels) {
        for (int s = 0; s < kCanvasCount; ++s) {
            FramePtr& frame = m_slots[s].frame;
            frame.reset(av_frame_alloc());
            if (!frame) {
                return false;
            }
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = width;
            frame->height = height;
            if (av_frame_get_buffer(frame.get(), 0) < 0) {
                return false;
            }
            // Black (limited range) everywhere; the pictures overwrite their rectangles.
            for (int p = 0; p < 3; ++p) {
                const int rows = p == 0 ? height : height / 2;
                std::fill_n(frame->data[p], static_cast<size_t>(frame->linesize[p]) * rows,
                            static_cast<uint8_t>(p == 0 ? 16 : 128));
            }
            m_slots[s].frameIndex = s;
        }
        for (const int c : channels) {
            m_active[c] = true;
        }
        return true;
    }

    // Decoder of `channel`: the canvas of output frame `index`, once it is free; null when the
    // export stopped.
    AVFrame* Acquire(int64_t index) {
        std::unique_lock lock(m_lock);
        Slot& slot = m_slots[index % kCanvasCount];
        m_changed.wait(lock, [&] { return m_stopped || slot.frameIndex == index; });
        return m_stopped ? nullptr : slot.frame.get();
    }
    // Decoder of `channel`: its picture of output frame `index` is in the canvas.
    void Filled(int channel, int64_t index) {
        std::lock_guard lock(m_lock);
        m_slots[index % kCanvasCount].filled |= 1u << channel;
        m_next[channel] = index + 1;
        m_changed.notify_all();
    }
    // Decoder of `channel`: no pictures from output frame `index` on.
    void Ended(int channel, int64_t index) {
        std::lock_guard lock(m_lock);
        m_end[channel] = std::min(m_end[channel], index);
        m_changed.notify_all();
    }
    void Stop() {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_changed.notify_all();
    }

    // Encoder: waits until every active channel has filled frame `index` or ended before it.
    // Ended: no channel has a picture at `index` or later. `blank` gets the channels that
    // have ended.
    Wait WaitComplete(int64_t index, AVFrame*& canvas, uint32_t& blank) {
        std::unique_lock lock(m_lock);
        Slot& slot = m_slots[index % kCanvasCount];
        bool anyPicture = false;
        m_changed.wait(lock, [&] {
            if (m_stopped) {
                return true;
            }
            anyPicture = false;
            blank = 0;
            for (int c = 0; c < 4; ++c) {
                if (!m_active[c]) {
                    continue;
                }
                if (slot.filled >> c & 1) {
                    anyPicture = true;
                } else if (m_end[c] <= index) {
                    blank |= 1u << c;
                } else {
                    return false;
                }
            }
            return true;
        });
        if (m_stopped) {
            return Wait::Stopped;
        }
        canvas = slot.frame.get();
        return anyPicture ? Wait::Ready : Wait::Ended;
    }
    // Encoder: frame `index` is encoded; its canvas goes to frame index + kCanvasCount.
    void Release(int64_t index) {
        std::lock_guard lock(m_lock);
        Slot& slot = m_slots[index % kCanvasCount];
        slot.filled = 0;
        slot.frameIndex = index + kCanvasCount;
        m_changed.notify_all();
    }

  private:
    struct Slot {
        FramePtr frame;          // pixels: written by the decoders that own the canvas's frame
        int64_t frameIndex = 0;  // guarded by m_lock
        uint32_t filled = 0;     // guarded by m_lock: channels whose picture is in
    };
    std::mutex m_lock;
    std::condition_variable m_changed;
    Slot m_slots[kCanvasCount];
    bool m_active[4] = {};   // set before the threads start
    int64_t m_next[4] = {};  // guarded by m_lock
    int64_t m_end[4] = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};  // guarded by m_lock
    bool m_stopped = false;                                           // guarded by m_lock
};

// The sound of the range, from the reader to the encoder.
class PcmStore {
  public:
    void Append(std::span<const int16_t> samples) {
        std::lock_guard lock(m_lock);
        m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    }
    // The reader has put in all the sound there is.
    void Close() {
        std::lock_guard lock(m_lock);
        m_closed = true;
        m_changed.notify_all();
    }
    void Stop() {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_changed.notify_all();
    }
    // Waits until all the sound is in. False when the export stopped.
    bool WaitClosed() {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_closed || m_stopped; });
        return !m_stopped;
    }
    // Copies the samples [from, to) that have arrived into `out`; returns how many.
    size_t Take(int64_t from, int64_t to, std::vector<int16_t>& out) {
        std::lock_guard lock(m_lock);
        out.clear();
        const int64_t end = std::min<int64_t>(to, static_cast<int64_t>(m_samples.size()));
        if (end > from) {
            out.assign(m_samples.begin() + from, m_samples.begin() + end);
        }
        return out.size();
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int16_t> m_samples;  // guarded by m_lock; sample 0 is the one at In
    bool m_closed = false;           // guarded by m_lock
    bool m_stopped = false;          // guarded by m_lock
};

// Black (limited range) in the even-aligned rectangle `r` of a YUV 4:2:0 picture.
void FillBlack(AVFrame* picture, const PixelRect& r) {
    for (int p = 0; p < 3; ++p) {
        const int shift = p == 0 ? 0 : 1;
        for (int y = r.y >> shift; y < r.bottom() >> shift; ++y) {
            std::fill_n(picture->data[p] + static_cast<ptrdiff_t>(y) * picture->linesize[p] +
                            (r.x >> shift),
                        r.width >> shift, static_cast<uint8_t>(p == 0 ? 16 : 128));
        }
    }
}

struct ChannelPlan {
    int channel = 0;
    PixelRect cell;
    PixelRect picture;
};

class CompositeExport {
  public:
    CompositeExport(const ExportRequest& request, SampleSource& source, const FrameRange& range,
                    const FileIdentity& recording, std::stop_token stop,
                    const ExportProgress& progress)
        : m_request(request),
          m_source(source),
          m_range(range),
          m_recording(recording),
          m_stop(std::move(stop)),
          m_progress(progress),
          m_fps(source.frameRate()),
          m_rate(source.soundRate()),
          m_withSound(request.sound && source.hasSound()),
          m_target(request.target) {}

    ExportResult Run();

  private:
    ExportResult Prepare();
    ExportResult OpenEncoders();
    void Read();
    void DecodeChannel(const ChannelPlan& plan);
    void Encode();
    int EncodeSoundUpTo(int64_t sampleEnd, bool last);
    int WriteVideoPackets();
    int64_t SampleOfFrame(int64_t frame) const {
        return static_cast<int64_t>(std::llround(static_cast<double>(frame) * m_rate / m_fps));
    }
    double EncodedFraction(int64_t encoded) const;
    void StopAll() {
        m_queues.Stop();
        m_ring.Stop();
        m_pcm.Stop();
    }

    const ExportRequest& m_request;
    SampleSource& m_source;
    const FrameRange m_range;
    const FileIdentity m_recording;
    const std::stop_token m_stop;
    ProgressMeter m_progress;  // encoder thread while it runs, then the calling thread
    const int m_fps;
    const int m_rate;
    const bool m_withSound;

    std::vector<ChannelPlan> m_plans;  // fixed before the threads start
    CompositeLayout m_layout;          // fixed before the threads start
    int m_decoderThreads = 1;          // fixed before the threads start

    AtomicFile m_target;
    Mp4Writer m_writer;  // encoder thread while it runs
    AVStream* m_videoStream = nullptr;
    AVStream* m_soundStream = nullptr;
    CodecContextPtr m_video;                // encoder thread while it runs
    AacEncoder m_sound;                     // encoder thread while it runs
    PacketPtr m_packet{av_packet_alloc()};  // encoder thread
    int64_t m_soundFed = 0;                 // encoder thread: samples handed to the AAC encoder

    SampleQueues m_queues;
    CanvasRing m_ring;
    PcmStore m_pcm;
    TelemetryTimeline m_telemetry;
    Abort m_abort;
    std::atomic<int> m_decodeErrors{0};       // atomic: counted by the decoders
    std::atomic<int64_t> m_framesEncoded{0};  // atomic: set by the encoder
    std::atomic<uint64_t> m_bytesRead{0};     // atomic: set by the reader, for progress
    uint64_t m_fileBytes = 0;                 // fixed before the threads start
    ReadEnd m_end;  // the reader (the calling thread): how the reading ended
};

ExportResult CompositeExport::Prepare() {
    ExportResult failure;
    const std::vector<int> channels = ChosenChannels(m_request, m_source, failure);
    if (channels.empty()) {
        return failure;
    }
    SourceSize sizes[4];
    for (int c = 0; c < 4; ++c) {
        sizes[c] = SourceSize{m_source.width(c), m_source.height(c)};
    }
    if (!MakeCompositeLayout(m_request.layout, channels, sizes, m_request.width, m_request.height,
                             m_layout)) {
        return ExportFailure(ExportStatus::InvalidRequest, 0,
                             "the recording states no picture size for the source size");
    }
    for (const CompositeCell& cell : m_layout.cells) {
        m_plans.push_back({cell.channel, cell.cell, cell.picture});
    }
    m_fileBytes = m_source.fileSize();
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    m_decoderThreads = std::max(1, static_cast<int>(processors) / static_cast<int>(m_plans.size()));
    if (m_request.overlay.any() && !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return ExportFailure(ExportStatus::EncodeFailed, 0,
                             "drawing the overlay needs a QGuiApplication");
    }
    if (const int error = m_target.Create()) {
        return ExportFailure(TargetStatusOf<ExportStatus>(error), error, m_request.target);
    }
    if (!m_packet || !m_ring.Allocate(m_layout.width, m_layout.height, channels)) {
        return ExportFailure(ExportStatus::EncodeFailed, ENOMEM, "out of memory");
    }
    return OpenEncoders();
}

ExportResult CompositeExport::OpenEncoders() {
    if (const int rc = m_writer.Allocate(m_target.temporaryPath()); rc < 0) {
        return FailureFromAv(rc, true, ExportStatus::EncodeFailed, m_request.target);
    }
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264) {
        return ExportFailure(ExportStatus::EncoderMissing, 0, "libx264");
    }
    m_video.reset(avcodec_alloc_context3(x264));
    if (!m_video) {
        return ExportFailure(ExportStatus::EncodeFailed, ENOMEM, "out of memory");
    }
    AVCodecContext* v = m_video.get();
    v->width = m_layout.width;
    v->height = m_layout.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = AVRational{1, m_fps};
    v->framerate = AVRational{m_fps, 1};
    v->sample_aspect_ratio = AVRational{1, 1};
    v->color_range = AVCOL_RANGE_MPEG;
    v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    v->thread_count = 0;  // libx264 picks its threads for the machine
    av_opt_set(v->priv_data, "preset", kX264Preset, 0);
    av_opt_set(v->priv_data, "crf", kX264Crf, 0);
    if (const int rc = avcodec_open2(v, x264, nullptr); rc < 0) {
        return FailureFromAv(rc, false, ExportStatus::EncodeFailed, "libx264");
    }
    m_videoStream = m_writer.AddStream();
    if (!m_videoStream) {
        return ExportFailure(ExportStatus::EncodeFailed, ENOMEM, "out of memory");
    }
    avcodec_parameters_from_context(m_videoStream->codecpar, v);
    m_videoStream->time_base = v->time_base;
    m_videoStream->avg_frame_rate = v->framerate;
    if (m_withSound) {
        if (const int rc = m_sound.Open(m_rate); rc < 0) {
            return FailureFromAv(rc, false,
                                 rc == AVERROR_ENCODER_NOT_FOUND ? ExportStatus::EncoderMissing
                                                                 : ExportStatus::EncodeFailed,
                                 "AAC encoder");
        }
        m_soundStream = m_writer.AddStream();
        if (!m_soundStream) {
            return ExportFailure(ExportStatus::EncodeFailed, ENOMEM, "out of memory");
        }
        avcodec_parameters_from_context(m_soundStream->codecpar, m_sound.context());
        m_soundStream->time_base = AVRational{1, m_rate};
    }
    if (const int rc = m_writer.Begin(); rc < 0) {
        return FailureFromAv(rc, true, ExportStatus::EncodeFailed, m_request.target);
    }
    return {};
}

void CompositeExport::Read() {
    struct Pending {
        std::vector<PacketPtr> packets;  // from the last key sample on, before In
        int64_t read = 0;                // samples read: the next one's frame
        bool started = false;
        bool done = false;
    };
    Pending channels[4];
    bool chosen[4] = {};
    for (const ChannelPlan& plan : m_plans) {
        chosen[plan.channel] = true;
    }
    int stampChannel = 0;
    for (int c = 0; c < 4; ++c) {
        if (m_source.HasChannel(c)) {
            stampChannel = c;
            break;
        }
    }
    int64_t stampFrames = 0;
    const int64_t soundFrom = SampleOfFrame(m_range.inFrame);
    const int64_t soundTo =
        m_range.endFrame == INT64_MAX ? INT64_MAX : SampleOfFrame(m_range.endFrame);
    int64_t soundRead = 0;  // samples of the recording read so far
    PcmAssembler assembler;
    std::vector<int16_t> samples;

    const auto allDone = [&] {
        for (const ChannelPlan& plan : m_plans) {
            if (!channels[plan.channel].done) {
                return false;
            }
        }
        return !m_withSound || soundRead >= soundTo;
    };

    SourceSample sample;
    while (!m_abort.failed()) {
        if (m_stop.stop_requested()) {
            m_abort.Fail(ExportFailure(ExportStatus::Cancelled));
            break;
        }
        if (allDone()) {
            break;
        }
        const SourceRead read = m_source.Next(sample);
        m_bytesRead.store(m_source.position());
        if (read == SourceRead::End) {
            m_end = ReadEnd{true, stampFrames, m_source.declaredFrames()};
            if (std::none_of(m_plans.begin(), m_plans.end(), [&](const ChannelPlan& plan) {
                    return channels[plan.channel].started;
                })) {
                // Told before the decoders end, so that this reason (a range past the end, or
                // past the break) wins over the encoder's finding no picture.
                m_abort.Fail(NoPictureFailure(m_end, m_range, m_request.fromSec, m_fps));
            }
            break;
        }
        if (read == SourceRead::Failed) {
            m_abort.Fail(ExportFailure(ExportStatus::SourceDamaged, 0,
                                       "the recording cannot be read past " +
                                           std::to_string(m_source.position()) + " bytes"));
            break;
        }
        if (sample.kind == SampleKind::Video) {
            const int c = sample.channel & 3;
            if (c == stampChannel) {
                ++stampFrames;
            }
            if (!chosen[c]) {
                continue;
            }
            Pending& ch = channels[c];
            const int64_t frame = ch.read++;
            if (ch.done) {
                continue;
            }
            if (frame >= m_range.endFrame) {
                ch.done = true;
                ch.packets.clear();
                m_queues.Close(c);
                continue;
            }
            if (!ch.started && !sample.key && ch.packets.empty()) {
                continue;  // no key sample yet: nothing to decode from
            }
            PacketPtr packet(av_packet_alloc());
            if (!packet || av_new_packet(packet.get(), static_cast<int>(sample.bytes.size())) < 0) {
                m_abort.Fail(ExportFailure(ExportStatus::EncodeFailed, ENOMEM, "out of memory"));
                break;
            }
            std::copy(sample.bytes.begin(), sample.bytes.end(), packet->data);
            packet->pts = packet->dts = frame;
            packet->flags = sample.key ? AV_PKT_FLAG_KEY : 0;
            if (!ch.started && frame < m_range.inFrame) {
                if (sample.key) {
                    ch.packets.clear();
                }
                ch.packets.push_back(std::move(packet));
                continue;
            }
            if (!ch.started) {
                ch.started = true;
                if (sample.key) {
                    ch.packets.clear();  // the key sample at In itself
                }
                for (PacketPtr& held : ch.packets) {
                    if (!m_queues.Push(c, std::move(held))) {
                        break;
                    }
                }
                ch.packets.clear();
            }
            if (!m_queues.Push(c, std::move(packet))) {
                break;
            }
        } else if (sample.kind == SampleKind::Audio) {
            if (!m_withSound) {
                continue;
            }
            samples.clear();
            assembler.Add(sample.bytes, samples);
            const int64_t first = soundRead;
            soundRead += static_cast<int64_t>(samples.size());
            const int64_t from = std::max(first, soundFrom);
            const int64_t to = std::min(soundRead, soundTo);
            if (to > from) {
                m_pcm.Append(std::span<const int16_t>(samples.data() + (from - first),
                                                      static_cast<size_t>(to - from)));
            }
        } else if (sample.kind == SampleKind::Text) {
            m_telemetry.AddText(stampFrames, sample.bytes);
        } else if (sample.kind == SampleKind::Sensor) {
            m_telemetry.AddSensor(stampFrames, sample.sensor);
        }
    }
    m_queues.CloseAll();
    m_pcm.Close();
}

void CompositeExport::DecodeChannel(const ChannelPlan& plan) {
    const int c = plan.channel;
    const auto fail = [&](ExportResult result) {
        m_abort.Fail(std::move(result));
        StopAll();
    };
    const AVCodec* codec = avcodec_find_decoder(
        m_source.codec() == AV_CODEC_ID_HEVC ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    CodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    FramePtr frame(av_frame_alloc());
    FramePtr last(av_frame_alloc());  // the last picture decoded, for gaps
    if (!codec || !decoder || !frame || !last) {
        fail(ExportFailure(ExportStatus::EncodeFailed, 0, "no video decoder"));
        return;
    }
    decoder->thread_count = m_decoderThreads;
    if (const int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0) {
        fail(FailureFromAv(rc, false, ExportStatus::EncodeFailed, "video decoder"));
        return;
    }
    SwsContextPtr scaler;
    int scalerWidth = 0, scalerHeight = 0, scalerFormat = AV_PIX_FMT_NONE;
    const int64_t outputEnd =
        m_range.endFrame == INT64_MAX ? INT64_MAX : m_range.endFrame - m_range.inFrame;
    int64_t next = 0;  // next output frame of this channel
    bool haveLast = false;

    // Scales `source` into output frame `index`'s canvas. False when the export stopped.
    const auto place = [&](const AVFrame* source, int64_t index) {
        AVFrame* canvas = m_ring.Acquire(index);
        if (!canvas) {
            return false;
        }
        const PixelRect& r = plan.picture;
        if (!scaler || scalerWidth != source->width || scalerHeight != source->height ||
            scalerFormat != source->format) {
            scaler.reset(sws_getContext(
                source->width, source->height, static_cast<AVPixelFormat>(source->format), r.width,
                r.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
            scalerWidth = source->width;
            scalerHeight = source->height;
            scalerFormat = source->format;
        }
        if (scaler) {
            uint8_t* planes[3] = {
                canvas->data[0] + static_cast<ptrdiff_t>(r.y) * canvas->linesize[0] + r.x,
                canvas->data[1] + static_cast<ptrdiff_t>(r.y / 2) * canvas->linesize[1] + r.x / 2,
                canvas->data[2] + static_cast<ptrdiff_t>(r.y / 2) * canvas->linesize[2] + r.x / 2};
            sws_scale(scaler.get(), source->data, source->linesize, 0, source->height, planes,
                      canvas->linesize);
        }
        m_ring.Filled(c, index);
        return true;
    };
    // Black in output frame `index` (nothing decoded yet to show).
    const auto placeBlack = [&](int64_t index) {
        AVFrame* canvas = m_ring.Acquire(index);
        if (!canvas) {
            return false;
        }
        FillBlack(canvas, plan.picture);
        m_ring.Filled(c, index);
        return true;
    };
    // Places a decoded picture of frame `frameNumber` (absolute), filling a gap before it.
    const auto deliver = [&](AVFrame* picture) {
        const int64_t frameNumber = picture->pts != AV_NOPTS_VALUE
                                        ? picture->pts
                                        : m_range.inFrame + next;  // no stamp: the next one
        const int64_t index = frameNumber - m_range.inFrame;
        if (index >= next && index < outputEnd) {
            // Frames that did not decode show the picture before them.
            for (; next < index; ++next) {
                m_decodeErrors.fetch_add(1);  // a picture that did not decode
                if (!(haveLast ? place(last.get(), next) : placeBlack(next))) {
                    return false;
                }
            }
            if (!place(picture, index)) {
                return false;
            }
            next = index + 1;
        }
        av_frame_unref(last.get());
        av_frame_move_ref(last.get(), picture);
        haveLast = true;
        return true;
    };
    const auto receive = [&] {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return true;
            }
            if (rc < 0) {
                m_decodeErrors.fetch_add(1);
                return true;
            }
            if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
                m_decodeErrors.fetch_add(1);  // concealed by the decoder
            }
            if (!deliver(frame.get())) {
                return false;
            }
            if (next >= outputEnd) {
                return false;
            }
        }
    };

    bool running = true;
    while (running && !m_abort.failed()) {
        PacketPtr packet = m_queues.Pop(c);
        if (!packet) {
            break;
        }
        const int rc = avcodec_send_packet(decoder.get(), packet.get());
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            m_decodeErrors.fetch_add(1);
        }
        running = receive();
    }
    if (running && !m_abort.failed()) {
        avcodec_send_packet(decoder.get(), nullptr);
        receive();
    }
    m_ring.Ended(c, next);
    m_queues.Abandon(c);
}

int CompositeExport::WriteVideoPackets() {
    for (;;) {
        const int rc = avcodec_receive_packet(m_video.get(), m_packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return 0;
        }
        if (rc < 0) {
            return rc;
        }
        m_packet->stream_index = m_videoStream->index;
        av_packet_rescale_ts(m_packet.get(), m_video->time_base, m_videoStream->time_base);
        const int written = m_writer.Write(m_packet.get(), true);
        av_packet_unref(m_packet.get());
        if (written < 0) {
            return written;
        }
    }
}

int CompositeExport::EncodeSoundUpTo(int64_t sampleEnd, bool last) {
    if (!m_withSound) {
        return 0;
    }
    std::vector<int16_t> samples;
    m_pcm.Take(m_soundFed, sampleEnd, samples);
    const auto sink = [&](AVPacket* packet) {
        packet->stream_index = m_soundStream->index;
        av_packet_rescale_ts(packet, AVRational{1, m_rate}, m_soundStream->time_base);
        return m_writer.Write(packet, true);
    };
    if (!samples.empty()) {
        if (const int rc = m_sound.Add(samples, sink); rc < 0) {
            return rc;
        }
        m_soundFed += static_cast<int64_t>(samples.size());
    }
    return last ? m_sound.Finish(sink) : 0;
}

double CompositeExport::EncodedFraction(int64_t encoded) const {
    const int64_t declared = m_source.declaredFrames();
    const int64_t last = std::min<int64_t>(m_range.endFrame, declared > 0 ? declared : INT64_MAX);
    if (last != INT64_MAX && last > m_range.inFrame) {
        return static_cast<double>(encoded) / static_cast<double>(last - m_range.inFrame);
    }
    return m_fileBytes > 0
               ? static_cast<double>(m_bytesRead.load()) / static_cast<double>(m_fileBytes)
               : 0.0;
}

void CompositeExport::Encode() {
    const auto fail = [&](ExportResult result) {
        m_abort.Fail(std::move(result));
        StopAll();
    };
    std::unique_ptr<OverlayPainter> overlay;
    if (m_request.overlay.any()) {
        overlay = std::make_unique<OverlayPainter>(m_layout.width, m_layout.height);
    }
    const RecordingStart start = ParseRecordingStart(RecordingBaseName(m_request.sourcePath));
    int64_t index = 0;
    for (;; ++index) {
        if (m_stop.stop_requested()) {
            fail(ExportFailure(ExportStatus::Cancelled));
            return;
        }
        AVFrame* canvas = nullptr;
        uint32_t blank = 0;
        const CanvasRing::Wait wait = m_ring.WaitComplete(index, canvas, blank);
        if (wait == CanvasRing::Wait::Stopped) {
            return;
        }
        if (wait == CanvasRing::Wait::Ended) {
            break;
        }
        // Channels without a picture now show black.
        for (const ChannelPlan& plan : m_plans) {
            if (blank >> plan.channel & 1) {
                FillBlack(canvas, plan.picture);
            }
        }
        if (overlay) {
            // The band's parts outside the pictures are black again before the overlay goes
            // on (the pictures are new in every frame, the black around them is not).
            const PixelRect& band = overlay->band();
            for (int y = band.y; y < band.bottom(); y += 2) {
                std::vector<std::pair<int, int>> spans;
                for (const ChannelPlan& plan : m_plans) {
                    if (y >= plan.picture.y && y < plan.picture.bottom()) {
                        spans.emplace_back(plan.picture.x, plan.picture.right());
                    }
                }
                std::sort(spans.begin(), spans.end());
                int x = 0;
                const auto clear = [&](int from, int to) {
                    if (to <= from) {
                        return;
                    }
                    for (int dy = 0; dy < 2; ++dy) {
                        std::fill_n(canvas->data[0] +
                                        static_cast<ptrdiff_t>(y + dy) * canvas->linesize[0] + from,
                                    to - from, static_cast<uint8_t>(16));
                    }
                    for (int p = 1; p <= 2; ++p) {
                        std::fill_n(canvas->data[p] +
                                        static_cast<ptrdiff_t>(y / 2) * canvas->linesize[p] +
                                        from / 2,
                                    (to - from) / 2, static_cast<uint8_t>(128));
                    }
                };
                for (const auto& [from, to] : spans) {
                    clear(x, from);
                    x = std::max(x, to);
                }
                clear(x, m_layout.width);
            }
            const int64_t frame = m_range.inFrame + index;
            overlay->Draw(OverlayText(m_request.overlay, start, frame, m_fps, m_telemetry.At(frame),
                                      m_request.speedInKmh),
                          canvas);
        }
        canvas->pts = index;
        int rc = avcodec_send_frame(m_video.get(), canvas);
        if (rc >= 0) {
            rc = WriteVideoPackets();
        }
        m_ring.Release(index);
        if (rc >= 0) {
            rc = EncodeSoundUpTo(SampleOfFrame(index + 1), false);
        }
        if (rc < 0) {
            fail(FailureFromAv(rc, true, ExportStatus::EncodeFailed, m_request.target));
            return;
        }
        m_framesEncoded.store(index + 1);
        m_progress.Report(EncodedFraction(index + 1));
    }
    if (index == 0) {
        fail(ExportFailure(ExportStatus::NoVideoInRange, 0,
                           "no picture of the chosen channels in the range"));
        return;
    }
    int rc = avcodec_send_frame(m_video.get(), nullptr);
    if (rc >= 0) {
        rc = WriteVideoPackets();
    }
    if (rc >= 0 && m_withSound) {
        // The rest of the sound of the range: the reader may still be reading it.
        if (!m_pcm.WaitClosed()) {
            return;
        }
        rc = EncodeSoundUpTo(SampleOfFrame(index), true);
    }
    if (rc < 0) {
        fail(FailureFromAv(rc, true, ExportStatus::EncodeFailed, m_request.target));
    }
}

ExportResult CompositeExport::Run() {
    if (ExportResult prepared = Prepare(); prepared.status != ExportStatus::Ok) {
        return prepared;
    }
    {
        std::vector<std::jthread> decoders;
        decoders.reserve(m_plans.size());
        for (const ChannelPlan& plan : m_plans) {
            decoders.emplace_back([this, &plan] { DecodeChannel(plan); });
        }
        std::jthread encoder([this] { Encode(); });
        Read();
        if (m_abort.failed()) {
            StopAll();
        }
        // The threads end: the decoders with their queues, the encoder with the last canvas.
    }
    if (m_abort.failed()) {
        return m_abort.result();
    }
    if (m_stop.stop_requested()) {
        return ExportFailure(ExportStatus::Cancelled);
    }
    if (const int rc = m_writer.Finish(); rc < 0) {
        return FailureFromAv(rc, true, ExportStatus::WriteFailed, m_request.target);
    }
    AtomicFile* targets[] = {&m_target};
    if (ExportResult committed =
            ExportFailureOf(CommitAll(targets, 1, m_request.replaceExisting, m_recording));
        committed.status != ExportStatus::Ok) {
        return committed;
    }
    ExportResult result;
    result.files.push_back(m_request.target);
    result.videoFrames = m_framesEncoded.load();
    result.exportedSec = static_cast<double>(result.videoFrames) / m_fps;
    result.decodeErrors = m_decodeErrors.load();
    result.warning = BreakOffWarning(m_end, m_range.inFrame + result.videoFrames, m_fps);
    m_progress.Done();
    return result;
}

}  // namespace

ExportResult RunCompositeExport(const ExportRequest& request, SampleSource& source,
                                const FrameRange& range, const FileIdentity& recording,
                                std::stop_token stop, const ExportProgress& progress) {
    CompositeExport run(request, source, range, recording, std::move(stop), progress);
    return run.Run();
}

}  // namespace kestro
