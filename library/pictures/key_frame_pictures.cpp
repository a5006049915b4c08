#include "library/pictures/key_frame_pictures.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "media/demux.h"
#include "media/ffmpeg_handles.h"
#include "media/recording_reader.h"

namespace kestro {

// ---------------------------------------------------------------------------------------
// The filmstrip's grid

double StripStepSec(double lengthSec) {
    if (!(lengthSec > kStripStepSec * kStripPlannedPictures)) {
        return kStripStepSec;  // unknown or short: the plain grid
    }
    return lengthSec / kStripPlannedPictures;
}

StripPlanner::StripPlanner(double stepSec, int mostPictures)
    : m_stepSec(stepSec > 0 ? stepSec : kStripStepSec), m_mostPictures(mostPictures) {}

bool StripPlanner::Tried(int keyFrame) const {
    return std::find(m_tried.begin(), m_tried.end(), keyFrame) != m_tried.end();
}

bool StripPlanner::Choose(int keyFrame) {
    if (keyFrame < 0 || full() || Tried(keyFrame)) {
        return false;
    }
    m_tried.push_back(keyFrame);
    ++m_chosen;
    return true;
}

std::vector<int> StripPlanner::AddKeyFrame(double seconds) {
    const int current = m_keyFrames++;
    std::vector<int> chosen;
    // The key frame before this one lies before the next grid point (the point would have
    // been served when it came otherwise).
    while (!full() && m_nextPointSec <= seconds) {
        int nearest = current;
        if (current > 0 && m_nextPointSec - m_lastSec <= seconds - m_nextPointSec) {
            nearest = current - 1;
        }
        if (Choose(nearest)) {
            chosen.push_back(nearest);
        }
        m_nextPointSec += m_stepSec;
    }
    m_lastSec = seconds;
    return chosen;
}

std::vector<int> StripPlanner::Finish(double lengthSec) {
    std::vector<int> chosen;
    if (m_keyFrames > 0 && m_nextPointSec < lengthSec && Choose(m_keyFrames - 1)) {
        chosen.push_back(m_keyFrames - 1);
    }
    m_nextPointSec = lengthSec + m_stepSec;  // nothing more
    return chosen;
}

bool StripPlanner::Replace(int failed, int other) {
    if (Tried(failed) && m_chosen > 0) {
        --m_chosen;
    }
    return Choose(other);
}

// ---------------------------------------------------------------------------------------
// Decoding one key sample

namespace {

// The picture's size: kPictureWidth wide, the height as `scale=160:-2` makes it.
QSize PictureSizeOf(int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const int64_t half = av_rescale(kPictureWidth, height, int64_t{width} * 2);
    return {kPictureWidth, static_cast<int>(std::clamp<int64_t>(half * 2, 2, 4 * kPictureWidth))};
}

// A decoder of one thread for key samples handed over one at a time, each decoded alone and
// scaled into an RGB picture.
class KeyFrameDecoder {
  public:
    bool Open(AVCodecID codecId) {
        const AVCodec* codec =
            avcodec_find_decoder(codecId == AV_CODEC_ID_HEVC ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        if (!codec) {
            return false;
        }
        m_context.reset(avcodec_alloc_context3(codec));
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        if (!m_context || !m_packet || !m_frame) {
            return false;
        }
        // One thread: a picture now and then must never take a processor from playing.
        m_context->thread_count = 1;
        // Only key frames are handed over; the decoder drops anything else all the same.
        m_context->skip_frame = AVDISCARD_NONKEY;
        return avcodec_open2(m_context.get(), codec, nullptr) >= 0;
    }

    // Decodes `sample` (a whole Annex-B access unit) alone into `picture`, of `size` when it
    // is given, otherwise kPictureWidth wide in the recording's aspect.
    bool Decode(std::span<const uint8_t> sample, QSize size, QImage& picture,
                ExtractionStats& stats) {
        if (!m_context || sample.empty() || sample.size() > INT32_MAX - 64) {
            return false;
        }
        m_copy.assign(sample.begin(), sample.end());
        m_copy.resize(sample.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        av_packet_unref(m_packet.get());
        m_packet->data = m_copy.data();
        m_packet->size = static_cast<int>(sample.size());
        m_packet->flags = AV_PKT_FLAG_KEY;
        bool made = false;
        if (avcodec_send_packet(m_context.get(), m_packet.get()) >= 0) {
            made = ReceiveInto(size, picture, stats);
        }
        // The decoder gives up what it holds back (reordering) and starts afresh for the next
        // key sample.
        if (!made && avcodec_send_packet(m_context.get(), nullptr) >= 0) {
            made = ReceiveInto(size, picture, stats);
        }
        avcodec_flush_buffers(m_context.get());
        return made;
    }

  private:
    // Takes the first picture the decoder has ready (any further one is dropped).
    bool ReceiveInto(QSize size, QImage& picture, ExtractionStats& stats) {
        bool made = false;
        while (avcodec_receive_frame(m_context.get(), m_frame.get()) >= 0) {
            ++stats.picturesDecoded;
            if (!m_frame->key_frame) {
                ++stats.nonKeyPicturesDecoded;
            }
            if (!made) {
                made = Scale(*m_frame, size, picture);
            }
            av_frame_unref(m_frame.get());
        }
        return made;
    }

    bool Scale(const AVFrame& frame, QSize size, QImage& picture) {
        if (size.isEmpty()) {
            size = PictureSizeOf(frame.width, frame.height);
        }
        if (size.isEmpty()) {
            return false;
        }
        const ScaleKey key{frame.width, frame.height, frame.format, size.width(), size.height()};
        if (!m_scaler || !(key == m_scaleKey)) {
            // Bicubic without further flags, as the ffmpeg CLI's scale filter.
            m_scaler.reset(sws_getContext(
                frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), size.width(),
                size.height(), AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
            m_scaleKey = key;
            if (!m_scaler) {
                return false;
            }
        }
        QImage scaled(size, QImage::Format_RGB888);
        if (scaled.isNull()) {
            return false;
        }
        uint8_t* destination[4] = {scaled.bits(), nullptr, nullptr, nullptr};
        int pitch[4] = {static_cast<int>(scaled.bytesPerLine()), 0, 0, 0};
        if (sws_scale(m_scaler.get(), frame.data, frame.linesize, 0, frame.height, destination,
                      pitch) != size.height()) {
            return false;
        }
        picture = std::move(scaled);
        return true;
    }

    struct ScaleKey {
        int width = 0;
        int height = 0;
        int format = -1;
        int outWidth = 0;
        int outHeight = 0;
        bool operator==(const ScaleKey&) const = default;
    };

    CodecContextPtr m_context;
    PacketPtr m_packet;
    FramePtr m_frame;
    SwsContextPtr m_scaler;
    ScaleKey m_scaleKey;
    std::vector<uint8_t> m_copy;  // the sample with zeroed padding
};

// The frame rate of channel 0 (stream 0) as the header states it, when it makes sense.
double FrameRateOf(const RecordingReader& reader) {
    const AVFormatContext* context = reader.input ? reader.input->context() : nullptr;
    if (context && context->nb_streams > 0) {
        for (const AVRational rate :
             {context->streams[0]->avg_frame_rate, context->streams[0]->r_frame_rate}) {
            const double fps = rate.den > 0 ? av_q2d(rate) : 0;
            if (fps >= 1 && fps <= 240) {
                return fps;
            }
        }
    }
    return kFallbackFrameRate;
}

// One key sample held: its bytes, frame number, time, and the picture once decoded.
struct HeldKeyFrame {
    int index = -1;  // among channel 0's key samples
    int64_t frame = 0;
    double seconds = 0;
    std::vector<uint8_t> bytes;
    bool tried = false;  // decoded already (the picture is null when it failed)
    QImage picture;
};

// One pass over a recording.
class Extraction {
  public:
    Extraction(unsigned kinds, std::stop_token stop, RecordingPictures& out)
        : m_wantThumbnail(kinds & kThumbnailPicture),
          m_wantStrip(kinds & kStripPictures),
          m_stop(std::move(stop)),
          m_out(out) {}

    void Run(const std::string& path) {
        if (!m_wantThumbnail && !m_wantStrip) {
            return;
        }
        RecordingReader reader;
        ChannelInfo channels;
        if (reader.OpenRecordingFile(path, channels) != 1) {
            return;
        }
        const AVFormatContext* context = reader.input->context();
        if (context->nb_streams == 0 ||
            context->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            return;  // channel 0 is stream 0
        }
        m_out.stats.opened = true;
        if (!m_decoder.Open(reader.videoCodecId)) {
            return;
        }
        m_fps = FrameRateOf(reader);
        m_out.frameRate = m_fps;
        if (m_wantStrip) {
            int seconds = 0;
            int frames = 0;
            ProbeRecordingDuration(path, seconds, frames);
            const double length = seconds > 0 ? seconds : frames / m_fps;
            m_planner.emplace(StripStepSec(length));
        }
        const size_t bufferBytes = kSampleBufferBytes;
        std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(bufferBytes);
        ForEachSample(reader, std::span<uint8_t>(buffer.get(), bufferBytes),
                      [&](const Sample& sample) { return Visit(sample); });
        if (reader.input && reader.input->input()) {
            m_out.stats.bytesRead = reader.input->input()->position();
        }
        if (!m_out.stats.stopped) {
            Finish();
        }
    }

  private:
    bool Visit(const Sample& sample) {
        ExtractionStats& stats = m_out.stats;
        if (m_stop.stop_requested()) {
            stats.stopped = true;
            return false;
        }
        if (++stats.samplesRead > kMostSamplesRead) {
            return false;
        }
        if (sample.kind != SampleKind::Video || sample.channel != 0) {
            return true;
        }
        const int64_t frame = m_frames++;
        const double seconds = static_cast<double>(frame) / m_fps;
        if (sample.key) {
            ++stats.keySamples;
            if (m_first.index < 0 && m_wantThumbnail) {
                Hold(m_first, sample, frame, seconds);
            }
            std::swap(m_previous, m_current);
            Hold(m_current, sample, frame, seconds);
            if (m_planner) {
                Plan(m_planner->AddKeyFrame(seconds));
            }
            if (!m_thumbnailDone && seconds >= kThumbnailAfterSec) {
                TakeThumbnail(m_current);
            }
        }
        if (!m_thumbnailDone && m_wantThumbnail && !m_gaveUp && seconds >= kThumbnailGiveUpSec) {
            m_gaveUp = true;
            TakeFirstKeyFrameAsThumbnail();
            if (m_first.index < 0 && !m_planner) {
                return false;  // no key frame this far in: the rest is not read for a thumbnail
            }
        }
        return !Done();
    }

    bool Done() const {
        return (!m_wantThumbnail || m_thumbnailDone) && (!m_planner || m_planner->full());
    }

    void Hold(HeldKeyFrame& held, const Sample& sample, int64_t frame, double seconds) {
        held.index = static_cast<int>(m_out.stats.keySamples - 1);
        held.frame = frame;
        held.seconds = seconds;
        held.bytes.assign(sample.bytes.begin(), sample.bytes.end());
        held.tried = false;
        held.picture = QImage();
    }

    // The picture of a held key frame, decoded once; null when it does not decode.
    const QImage& PictureOf(HeldKeyFrame& held, QSize size) {
        if (!held.tried) {
            held.tried = true;
            m_out.stats.framesSentToDecoder.push_back(held.frame);
            if (!m_decoder.Decode(held.bytes, size, held.picture, m_out.stats)) {
                ++m_out.stats.decodeFailures;
                held.picture = QImage();
            }
        }
        return held.picture;
    }

    HeldKeyFrame* HeldOf(int index) {
        for (HeldKeyFrame* held : {&m_current, &m_previous}) {
            if (held->index == index && index >= 0) {
                return held;
            }
        }
        return nullptr;
    }

    // Decodes the key frames the planner chose; one that gives no picture hands its grid point
    // to the key frame on its other side.
    void Plan(const std::vector<int>& chosen) {
        for (const int index : chosen) {
            int tryIndex = index;
            while (HeldKeyFrame* held = HeldOf(tryIndex)) {
                const QImage& picture = PictureOf(*held, m_stripSize);
                if (!picture.isNull()) {
                    if (m_stripSize.isEmpty()) {
                        m_stripSize = picture.size();
                    }
                    m_out.strip.push_back({picture, held->frame, held->seconds});
                    break;
                }
                const int other = held == &m_current ? m_previous.index : -1;
                if (!m_planner->Replace(tryIndex, other)) {
                    break;
                }
                tryIndex = other;
            }
        }
    }

    void TakeThumbnail(HeldKeyFrame& held) {
        const QImage& picture = PictureOf(held, {});
        if (!picture.isNull()) {
            m_out.thumbnail = KeyFramePicture{picture, held.frame, held.seconds};
            m_thumbnailDone = true;
        }
    }

    void TakeFirstKeyFrameAsThumbnail() {
        if (m_first.index < 0 || m_first.seconds >= kThumbnailAfterSec) {
            return;  // none, or tried when it came
        }
        if (HeldKeyFrame* held = HeldOf(m_first.index)) {
            TakeThumbnail(*held);  // decoded once for both
        } else {
            TakeThumbnail(m_first);
        }
        if (!m_thumbnailDone) {
            m_gaveUp = true;  // any later key frame will do
        }
    }

    void Finish() {
        if (!m_thumbnailDone && m_wantThumbnail) {
            TakeFirstKeyFrameAsThumbnail();
        }
        if (m_planner) {
            Plan(m_planner->Finish(static_cast<double>(m_frames) / m_fps));
        }
    }

    const bool m_wantThumbnail;
    const bool m_wantStrip;
    std::stop_token m_stop;
    RecordingPictures& m_out;
    KeyFrameDecoder m_decoder;
    std::optional<StripPlanner> m_planner;
    double m_fps = kFallbackFrameRate;
    int64_t m_frames = 0;  // channel-0 samples so far
    HeldKeyFrame m_first;  // the first key frame, for a thumbnail of a short recording
    HeldKeyFrame m_previous;
    HeldKeyFrame m_current;
    QSize m_stripSize;  // of the first strip picture: every other one is scaled to it
    bool m_thumbnailDone = false;
    bool m_gaveUp = false;  // no key frame after kThumbnailAfterSec soon enough: any will do
};

}  // namespace

RecordingPictures ExtractKeyFramePictures(const std::string& path, unsigned kinds,
                                          std::stop_token stop) {
    RecordingPictures pictures;
    try {
        Extraction(kinds, std::move(stop), pictures).Run(path);
    } catch (...) {
        // No memory for a copy or a picture: what was made so far stands.
    }
    return pictures;
}

QImage JoinStrip(std::span<const KeyFramePicture> strip) {
    if (strip.empty() || strip.front().image.isNull()) {
        return {};
    }
    const QSize size = strip.front().image.size();
    QImage joined(size.width() * static_cast<int>(strip.size()), size.height(),
                  QImage::Format_RGB888);
    if (joined.isNull()) {
        return {};
    }
    joined.fill(Qt::black);
    QPainter painter(&joined);
    for (size_t i = 0; i < strip.size(); ++i) {
        painter.drawImage(QRect(QPoint(static_cast<int>(i) * size.width(), 0), size),
                          strip[i].image);
    }
    painter.end();
    return joined;
}

}  // namespace kestro
