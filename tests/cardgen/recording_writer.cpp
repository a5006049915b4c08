// Recording layout
//
// A RIFF AVI written by libavformat's avi muxer with streams in this order:
//   0 .. n-1  video of channels 0 .. n-1 (H.264 or HEVC Annex-B, parameter sets repeated
//             before every key sample, one key sample at the start of every second)
//   n         16-bit mono PCM audio, packets of 100 ms
//   n + 1     record stream (data): GPS sentences, G-sensor records, camera text
// Packets go to the muxer with av_write_frame in exactly this order, for each frame f:
//   1. at a whole second: the GPS sentence of that second, and at second 0 the camera text;
//   2. the video sample f of every channel, channel 0 first;
//   3. the audio packets that start at or before f / fps;
//   4. the G-sensor records (10 a second) that are due at or before f / fps,
//      'N' before 'M' when both are written.
// Afterwards the first 12 bytes (RIFF header) are overwritten with zeros or seeded noise.

#include "recording_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <vector>

#include "damage.h"
#include "ffmpeg_ptr.h"
#include "media/sample_text.h"
#include "records.h"
#include "road_scene.h"
#include "test_pattern.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace kestro::cardgen {

namespace {

using Bytes = std::vector<uint8_t>;

// Audio rates must divide by this. At 44100 Hz a packet holds 4410 samples, or 8820 bytes.
constexpr int kAudioPacketsPerSecond = 10;
// Peak of the sine, about a quarter of the 16-bit range, so rounding can't push a sample out of
// range.
constexpr int kAudioAmplitude = 8000;
constexpr uint64_t kHeaderNoise = 0x48454144;  // noise stream for --header random
// Three 4-byte fields: the RIFF mark, the file's length and the form type.
constexpr int kRiffHeaderBytes = 12;

std::string AvError(const char* what, int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return std::string(what) + ": " + buf;
}

// av_dict_set may create or replace the dictionary through the pointer it gets, so ownership
// leaves the smart pointer for the call and returns with whatever pointer comes back. An empty
// dict works too, and a key set twice keeps the later value.
void SetOption(DictionaryPtr& dict, const char* key, const std::string& value) {
    AVDictionary* raw = dict.release();
    av_dict_set(&raw, key, value.c_str(), 0);
    dict.reset(raw);
}

// Picture size and bit rate one channel is encoded with; a bit rate of 0 means none is set on the
// encoder.
struct ChannelSize {
    int width;
    int height;
    int bitrateKbps;
};

// Channel 0 may have its own size (--front-size), with a bit rate that follows its area.
ChannelSize SizeOfChannel(const EncodeSettings& s, int channel) {
    // Channel 0 needs both front values to be positive; otherwise it shares the common size like
    // the other channels.
    if (channel != 0 || s.frontWidth <= 0 || s.frontHeight <= 0) {
        return {s.width, s.height, s.bitrateKbps};
    }
    // Multiplying before dividing keeps the precision, and 64 bits are needed because rate times
    // area outgrows 32. With 2000 kbit/s at 640x360, a 1280x720 front camera gets 2000 x 921600 /
    // 230400 = 8000. A rate of 0 stays 0.
    const int64_t bitrate = static_cast<int64_t>(s.bitrateKbps) * s.frontWidth * s.frontHeight /
                            (static_cast<int64_t>(s.width) * s.height);
    return {s.frontWidth, s.frontHeight, static_cast<int>(bitrate)};
}

constexpr uint64_t kNoiseStream = 0x4E4F495345;  // noise stream for --noise

// Sensor noise: one field of seeded values a little larger than the picture, read at an
// offset that changes every frame, so each picture gets new noise at little cost.
class NoiseField {
  public:
    // Fills the field once per channel. With an amplitude of 0 it stays empty, and Add returns
    // before reading it.
    NoiseField(const EncodeSettings& s, int width, int height, int channel)
        : m_amplitude(s.noise), m_seed(s.seed), m_channel(channel), m_stride(width + kMargin) {
        if (m_amplitude <= 0) {
            return;
        }
        // The extra kMargin columns and rows make room for the offsets in Add. At width 320 a row
        // holds 384 values, and the furthest read is 319 + 63 = 382.
        m_values.resize(static_cast<size_t>(m_stride) * (height + kMargin));
        uint64_t state = MixBits(s.seed, kNoiseStream, static_cast<uint64_t>(channel));
        for (int8_t& v : m_values) {
            // Xorshift generator: each value follows from the one before, so the field depends on
            // the fill order as well as on the seed and channel.
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // For an amplitude of 3 the remainder is 0..6 and the result -3..3. The cast to int
            // comes before the subtraction, which would wrap around in unsigned arithmetic.
            v = static_cast<int8_t>(static_cast<int>(state % (2 * m_amplitude + 1)) - m_amplitude);
        }
    }

    // Adds the frame's noise to a plane of `width` x `height` (planes 1 and 2 at half size).
    void Add(uint8_t* plane, int stride, int width, int height, int frame, int planeIndex) const {
        if (m_amplitude <= 0) {
            return;
        }
        // The offset depends on nothing but seed, plane, frame and channel, so a picture's noise
        // doesn't hinge on what was drawn before. Four slots per frame keep channels 0..3 apart:
        // frame 2, channel 1 gives 9. More channels would need a larger factor.
        const uint64_t pick =
            MixBits(m_seed, kNoiseStream + 1 + static_cast<uint64_t>(planeIndex),
                    static_cast<uint64_t>(frame) * 4 + static_cast<uint64_t>(m_channel));
        // dx and dy come from separate bits of the same number and each lie in 0..63, which gives
        // 4096 possible offsets.
        const int dx = static_cast<int>(pick % kMargin);
        const int dy = static_cast<int>((pick >> 16) % kMargin);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = plane + static_cast<ptrdiff_t>(y) * stride;
            // Half-size planes read from the same field and simply use less of it. The row step is
            // the field's own stride, not the picture's.
            const int8_t* noise = m_values.data() + static_cast<size_t>(y + dy) * m_stride + dx;
            for (int x = 0; x < width; ++x) {
                // The sum is an int, so 20 - 30 becomes -10 and is clamped to 16 instead of
                // wrapping to a bright value. The limits are those of video-range luma and are
                // applied to the colour planes as well.
                row[x] = static_cast<uint8_t>(std::clamp(row[x] + noise[x], 16, 235));
            }
        }
    }

  private:
    static constexpr int kMargin = 64;
    int m_amplitude;
    uint64_t m_seed;
    int m_channel;
    int m_stride;
    std::vector<int8_t> m_values;
};

// Encoder for one channel. Every second starts with an IDR picture that carries its
// parameter sets, and nothing else is a key picture.
std::string OpenEncoder(const RecordingPlan& plan, const EncodeSettings& s, int channel,
                        CodecContextPtr& out) {
    const ChannelSize size = SizeOfChannel(s, channel);
    const bool hevc = plan.codec == Codec::Hevc;
    // Chosen by name, not by codec id, because the options set below belong to these two
    // libraries.
    const char* name = hevc ? "libx265" : "libx264";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        return std::string("encoder not available: ") + name;
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        return "out of memory";
    }
    ctx->width = size.width;
    ctx->height = size.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One time unit per picture, so a picture's pts is just its frame number.
    ctx->time_base = AVRational{1, s.fps};
    ctx->framerate = AVRational{s.fps, 1};
    ctx->gop_size = s.fps;
    ctx->keyint_min = s.fps;
    // Without B pictures the samples come out in display order, which lets EncodeChannel match
    // them to frames by index and Write use one value for pts and dts.
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;  // identical output for identical input
    if (size.bitrateKbps > 0) {
        ctx->bit_rate = static_cast<int64_t>(size.bitrateKbps) * 1000;
    }

    DictionaryPtr opts;
    SetOption(opts, "preset", s.preset);
    if (!s.profile.empty()) {
        SetOption(opts, "profile", s.profile);
    }
    const std::string keyint = std::to_string(s.fps);
    // keyint sets the one-second rhythm, 30 pictures at 30 fps, and scenecut=0 stops a sudden
    // change of picture from adding key pictures. repeat-headers and annexb put start codes and
    // parameter sets in front of each key picture, which is what IsKeySample looks for.
    const std::string gop = "keyint=" + keyint + ":min-keyint=" + keyint +
                            ":scenecut=0:bframes=0:repeat-headers=1:annexb=1";
    if (hevc) {
        // x265 may otherwise use open GOPs, whose key pictures aren't IDR. It also has its own
        // threading, apart from thread_count, so pools and frame-threads are limited here to keep
        // the output repeatable.
        SetOption(opts, "x265-params",
                  gop + ":open-gop=0:pools=none:frame-threads=1:log-level=error");
    } else {
        SetOption(opts, "x264-params", gop);
    }
    // avcodec_open2 frees the dictionary it is given and leaves one with the options it didn't
    // use. Taking that back into `opts` frees it on success and on failure.
    AVDictionary* raw = opts.release();
    const int err = avcodec_open2(ctx.get(), codec, &raw);
    opts.reset(raw);
    if (err < 0) {
        // Preset and profile are free text from the command line, so the message repeats them; a
        // misspelt name is a likely cause of this error.
        std::string what = std::string("cannot open ") + name + " with preset '" + s.preset + "'";
        if (!s.profile.empty()) {
            what += " and profile '" + s.profile + "'";
        }
        return AvError(what.c_str(), err);
    }
    out = std::move(ctx);
    return {};
}

// Collects the packets that are ready. EAGAIN (the encoder wants more pictures) and EOF (it has
// been flushed) are both normal ends. The bytes are copied because the packet's buffer is released
// before the next round.
std::string DrainEncoder(AVCodecContext* ctx, AVPacket* pkt, std::vector<Bytes>& samples) {
    for (;;) {
        const int err = avcodec_receive_packet(ctx, pkt);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) {
            return {};
        }
        if (err < 0) {
            return AvError("encoding", err);
        }
        samples.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
}

// All video samples of one channel, in decoding order (there are no B pictures).
std::string EncodeChannel(const RecordingPlan& plan, const EncodeSettings& s,
                          std::span<const MotionSample> route, int channel, AVCodecParameters* par,
                          std::vector<Bytes>& samples) {
    CodecContextPtr ctx;
    if (std::string err = OpenEncoder(plan, s, channel, ctx); !err.empty()) {
        return err;
    }
    FramePtr frame(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!frame || !pkt) {
        return "out of memory";
    }
    const ChannelSize size = SizeOfChannel(s, channel);
    const NoiseField noise(s, size.width, size.height, channel);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width;
    frame->height = size.height;
    // Format, width and height must be set before this call, which sizes the planes from them.
    // Rows may be padded, so the code below passes linesize along and doesn't assume it equals the
    // width.
    if (int err = av_frame_get_buffer(frame.get(), 0); err < 0) {
        return AvError("picture buffer", err);
    }
    const int frames = plan.seconds * s.fps;
    std::optional<RoadSceneTrack> track;
    std::optional<RoadScenePainter> painter;
    // Both objects exist for road pictures alone. The painter is built for the common size, not
    // for this channel's.
    if (s.pictures == Pictures::Road) {
        track.emplace(plan, s.fps, route);
        painter.emplace(s.width, s.height);
    }
    for (int f = 0; f < frames; ++f) {
        // The encoder may still hold a reference to the last picture. This call then gives the
        // frame a fresh buffer, so the plane pointers have to be read after it.
        if (int err = av_frame_make_writable(frame.get()); err < 0) {
            return AvError("picture buffer", err);
        }
        // A front camera of a different size can't use the painter and gets the test pattern, even
        // with --pictures road.
        if (painter && size.width == s.width && size.height == s.height) {
            painter->Draw(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                          frame->data[2], frame->linesize[2], channel, track->Frame(f));
        } else {
            DrawTestPattern(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                            frame->data[2], frame->linesize[2], size.width, size.height, channel,
                            f);
        }
        for (int p = 0; p < 3; ++p) {
            // Planes 1 and 2 hold colour at half size, 160x90 for a 320x180 picture; the even
            // sizes that ParseSize demands make the halves exact.
            noise.Add(frame->data[p], frame->linesize[p], p == 0 ? size.width : size.width / 2,
                      p == 0 ? size.height : size.height / 2, f, p);
        }
        frame->pts = f;
        if (int err = avcodec_send_frame(ctx.get(), frame.get()); err < 0) {
            return AvError("encoding", err);
        }
        // Draining after each picture leaves the encoder ready to take the next one.
        if (std::string err = DrainEncoder(ctx.get(), pkt.get(), samples); !err.empty()) {
            return err;
        }
    }
    // A null frame starts the flush: pictures the encoder still holds for lookahead come out in
    // the drain that follows.
    if (int err = avcodec_send_frame(ctx.get(), nullptr); err < 0) {
        return AvError("encoding", err);
    }
    if (std::string err = DrainEncoder(ctx.get(), pkt.get(), samples); !err.empty()) {
        return err;
    }
    // WriteFiles uses a sample's index as its frame number, so one missing or extra sample would
    // shift the pictures against the sound and the records.
    if (static_cast<int>(samples.size()) != frames) {
        return "encoder gave " + std::to_string(samples.size()) + " samples for " +
               std::to_string(frames) + " pictures";
    }
    if (int err = avcodec_parameters_from_context(par, ctx.get()); err < 0) {
        return AvError("stream parameters", err);
    }
    return {};
}

// Tone of 440 Hz + 110 Hz * (second % 4), continuous phase, as 16-bit little-endian samples.
std::vector<Bytes> MakeAudio(int rate, int seconds) {
    // Whole samples per packet; the option parser has made sure that the rate divides by 10. With
    // `seconds` at 0 the result is an empty list.
    const int perPacket = rate / kAudioPacketsPerSecond;
    std::vector<Bytes> packets;
    double phase = 0;
    for (int p = 0; p < seconds * kAudioPacketsPerSecond; ++p) {
        Bytes bytes;
        bytes.reserve(static_cast<size_t>(perPacket) * 2);
        for (int i = 0; i < perPacket; ++i) {
            const int n = p * perPacket + i;
            // The integer division gives the whole second, so the tone steps through 440, 550, 660
            // and 770 Hz and returns to 440 in second 4.
            const double pitch = 440.0 + 110.0 * ((n / rate) % 4);
            const auto v = static_cast<int16_t>(std::lround(kAudioAmplitude * std::sin(phase)));
            // Going through uint16_t gives negative samples defined bytes: -2 is 0xFFFE and is
            // stored as FE FF.
            bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF));
            bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
            // Adding up the phase, instead of computing it from n, avoids a jump in the wave where
            // the pitch changes. The fmod keeps it within one turn, so precision holds over a long
            // recording.
            phase =
                std::fmod(phase + 2.0 * std::numbers::pi * pitch / rate, 2.0 * std::numbers::pi);
        }
        packets.push_back(std::move(bytes));
    }
    return packets;
}

// The number at the end is the count of channels, not a channel's index.
std::string CameraText(const RecordingPlan& plan) {
    return "KESTRO-CAM FW 1.0.3 CH" + std::to_string(plan.channels);
}

std::string RmcSentence(const RecordingPlan& plan, const MotionSample& m, int second) {
    RmcFix fix;
    fix.navigationTalker = plan.navigationTalker;
    // With noFixSeconds at 3, the sentences of seconds 0, 1 and 2 are marked as having no fix; the
    // position is passed along all the same.
    fix.valid = second >= plan.noFixSeconds;
    fix.utc = AddSeconds(plan.start, second);
    fix.latitude = m.latitude;
    fix.longitude = m.longitude;
    // Metres per second to knots, with 1852 m to the nautical mile: 10 m/s is about 19.4 knots.
    fix.speedKnots = m.speed * 3600.0 / 1852.0;
    fix.courseDegrees = m.heading;
    return FormatRmcSentence(fix);
}

// Muxes packets in the caller's order and keeps the manifest's sample lines.
class AviOutput {
  public:
    // Must succeed before any packet is written; Finish ends the sequence. The order in which
    // streams are added fixes their indexes.
    std::string Open(const std::filesystem::path& path, const RecordingPlan& plan,
                     const EncodeSettings& s, std::vector<AVCodecParameters*> video) {
        AVFormatContext* raw = nullptr;
        int err = avformat_alloc_output_context2(&raw, nullptr, "avi", path.c_str());
        if (err < 0) {
            return AvError("output", err);
        }
        // Ownership is taken before anything else can fail, so the early returns below don't leak
        // the context.
        m_ctx.reset(raw);
        m_codec = plan.codec;
        m_fps = s.fps;
        for (AVCodecParameters* par : video) {
            // Video streams come first, so a stream's index equals its channel number, which Video
            // relies on.
            AVStream* st = avformat_new_stream(m_ctx.get(), nullptr);
            if (!st || (err = avcodec_parameters_copy(st->codecpar, par)) < 0) {
                return "cannot add a video stream";
            }
            if (plan.codec == Codec::Hevc) {
                st->codecpar->codec_tag = MKTAG('H', 'E', 'V', 'C');
            }
            st->time_base = AVRational{1, s.fps};
            st->avg_frame_rate = AVRational{s.fps, 1};
            st->r_frame_rate = AVRational{s.fps, 1};
        }
        // A length of 0 means no sound stream, and m_audio stays null. Negative values, meaning as
        // long as the pictures, do get one.
        if (s.soundSeconds != 0) {
            m_audio = avformat_new_stream(m_ctx.get(), nullptr);
            if (!m_audio) {
                return "cannot add the audio stream";
            }
            // The declared rate goes into the header while the samples are still made at
            // audioRate. Sound made at 44100 Hz and declared as 22050 plays at half speed, an
            // octave lower.
            const int declared = s.declaredRate > 0 ? s.declaredRate : s.audioRate;
            AVCodecParameters* ap = m_audio->codecpar;
            ap->codec_type = AVMEDIA_TYPE_AUDIO;
            ap->codec_id = AV_CODEC_ID_PCM_S16LE;
            ap->sample_rate = declared;
            av_channel_layout_default(&ap->ch_layout, 1);
            ap->bits_per_coded_sample = 16;
            ap->block_align = 2;
            ap->bit_rate = static_cast<int64_t>(declared) * 16;
            m_audio->time_base = AVRational{1, declared};
        }

        // The avi muxer keeps no timestamps: a stream's times are its packet count over its
        // rate. Giving the record stream its real packet rate keeps the streams' times in step,
        // so demuxers treat the file as interleaved and read it in file order.
        m_data = avformat_new_stream(m_ctx.get(), nullptr);
        if (!m_data) {
            return "cannot add the record stream";
        }
        m_data->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        const int sensors = s.gsensor == GSensor::Both ? 2 : 1;
        // One sentence plus ten records per sensor type make 11 packets a second, or 21 with both
        // types. The single camera text at the start is not counted in the rate.
        m_data->time_base = AVRational{1, 1 + sensors * kTicksPerSecond};

        if ((err = avio_open(&m_ctx->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
            return AvError(path.c_str(), err);
        }
        // Needs all streams in place and the file open. The muxer may change the streams' time
        // bases here, which is why Write rescales each timestamp.
        if ((err = avformat_write_header(m_ctx.get(), nullptr)) < 0) {
            return AvError("avi header", err);
        }
        m_pkt.reset(av_packet_alloc());
        if (!m_pkt) {
            return "out of memory";
        }
        m_videoCount.assign(video.size(), 0);
        return {};
    }

    // The key flag is read from the sample's own bytes, so the index and the manifest say what the
    // sample really starts with.
    std::string Video(int channel, const Bytes& sample) {
        const bool key = IsKeySample(sample, m_codec);
        m_lines.push_back(
            FormatVideoLine(channel, key ? 1 : 0, static_cast<uint32_t>(sample.size())));
        const int64_t index = m_videoCount[channel]++;
        return Write(channel, sample, index, AVRational{1, m_fps}, key);
    }

    // firstSample counts samples, not packets, to match a time base of one declared sample. Must
    // not be called without a sound stream; WriteFiles has no packets to pass in that case.
    std::string Audio(const Bytes& samples, int64_t firstSample) {
        m_lines.push_back(FormatAudioLine(static_cast<uint32_t>(samples.size())));
        return Write(m_audio->index, samples, firstSample, m_audio->time_base, true);
    }

    std::string Sentence(const std::string& text) {
        const Bytes bytes(text.begin(), text.end());
        m_lines.push_back(FormatTextLine(bytes));
        return Record(bytes);
    }

    std::string Info(const std::string& text) {
        const Bytes bytes = InfoRecord(text);
        // The manifest line leaves out the record's first byte, while the file gets the whole
        // record.
        m_lines.push_back(FormatTextLine(std::span(bytes).subspan(1)));
        return Record(bytes);
    }

    std::string Sensor6(const int16_t counts[6]) {
        float values[6];
        for (int i = 0; i < 6; ++i) {
            // The manifest holds scaled values and the file raw counts: 512 counts above the zero
            // level read as 1.0, 256 below it as -0.5.
            values[i] = static_cast<float>(counts[i] - kSensor6Zero) / 512.0f;
        }
        m_lines.push_back(FormatSensor6Line(values));
        return Record(Sensor6Record(counts));
    }

    std::string Sensor3(const uint8_t bytes[3]) {
        int32_t values[3];
        for (int i = 0; i < 3; ++i) {
            // The sign is reversed against the 6-axis case: a byte 5 above the zero level is
            // listed as -5.
            values[i] = kSensor3Zero - bytes[i];
        }
        m_lines.push_back(FormatSensor3Line(values));
        return Record(Sensor3Record(bytes));
    }

    // Writing the trailer adds the index and goes back to complete the header, so the file must
    // still be open. Closing flushes the last bytes and can fail too, hence its own check. The
    // manifest lines stay available afterwards.
    std::string Finish() {
        if (int err = av_write_trailer(m_ctx.get()); err < 0) {
            return AvError("avi trailer", err);
        }
        if (int err = avio_closep(&m_ctx->pb); err < 0) {
            return AvError("closing", err);
        }
        m_ctx.reset();
        return {};
    }

    const std::vector<std::string>& lines() const { return m_lines; }

  private:
    // Sentences, camera text and sensor records share one counter, so the timestamps of the record
    // stream run without gaps whatever the mix.
    std::string Record(const Bytes& bytes) {
        return Write(m_data->index, bytes, m_dataCount++, m_data->time_base, true);
    }

    // `ts` counts in `tb`; video and record packets use their index in the stream, so the muxer
    // never sees a gap to fill with empty chunks.
    std::string Write(int stream, const Bytes& bytes, int64_t ts, AVRational tb, bool key) {
        AVStream* st = m_ctx->streams[stream];
        if (int err = av_new_packet(m_pkt.get(), static_cast<int>(bytes.size())); err < 0) {
            return AvError("packet", err);
        }
        std::memcpy(m_pkt->data, bytes.data(), bytes.size());
        m_pkt->stream_index = stream;
        m_pkt->pts = m_pkt->dts = ts;
        // Sound lasts one unit per 2-byte sample, so 8820 bytes count as 4410; any other packet
        // lasts one unit. The null test comes first because a recording may have no sound stream.
        m_pkt->duration =
            m_audio && stream == m_audio->index ? static_cast<int64_t>(bytes.size() / 2) : 1;
        m_pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
        av_packet_rescale_ts(m_pkt.get(), tb, st->time_base);
        // av_write_frame keeps the caller's order, where the interleaving variant may reorder
        // packets. It also leaves the packet with the caller, so the unref below frees the buffer
        // and readies m_pkt for reuse.
        const int err = av_write_frame(m_ctx.get(), m_pkt.get());
        av_packet_unref(m_pkt.get());
        return err < 0 ? AvError("writing", err) : std::string();
    }

    OutputContextPtr m_ctx;
    PacketPtr m_pkt;
    // m_audio and m_data point into m_ctx, which owns the streams, so they are no longer valid
    // once Finish has reset it.
    AVStream* m_audio = nullptr;
    AVStream* m_data = nullptr;
    Codec m_codec = Codec::H264;
    int m_fps = 30;
    std::vector<int64_t> m_videoCount;
    int64_t m_dataCount = 0;
    std::vector<std::string> m_lines;
};

// Has to run after Finish, since the muxer returns to the start of the file when it completes the
// header.
std::string OverwriteHeader(const RecordingPlan& plan, const EncodeSettings& s) {
    uint8_t header[kRiffHeaderBytes] = {};
    if (s.header == HeaderFill::Random) {
        for (int i = 0; i < kRiffHeaderBytes; ++i) {
            // Each recording has 16 numbers to itself and uses 12 of them: cardIndex 2 takes 32 to
            // 43, so no two recordings draw the same ones.
            header[i] = static_cast<uint8_t>(
                MixBits(s.seed, kHeaderNoise, static_cast<uint64_t>(plan.cardIndex) * 16 + i));
        }
    }
    // Opening for reading and writing keeps the contents; std::ios::out alone would empty the
    // file.
    std::fstream f(plan.path, std::ios::in | std::ios::out | std::ios::binary);
    f.write(reinterpret_cast<const char*>(header), sizeof header);
    // Closed before the test so that a failed flush shows up too. A failed open also ends here,
    // because the write then does nothing and the stream stays failed.
    f.close();
    return f ? std::string() : "cannot rewrite the header of " + plan.path.string();
}

// Rewrites the finished recording with its damage; `lines` become the samples left whole.
std::string ApplyDamage(const RecordingPlan& plan, const EncodeSettings& s,
                        std::vector<std::string>& lines) {
    if (plan.damage == Damage::None) {
        return {};
    }
    // The block closes the input before the same path is opened for writing.
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(plan.path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            return "cannot read " + plan.path.string();
        }
    }
    // Works on the complete file in memory, whose first 12 bytes have been replaced by now, and
    // shortens `lines` to match what is left.
    if (std::string err = DamageRecording(plan.damage, bytes, s.fps, s.seed, plan.cardIndex, lines);
        !err.empty()) {
        return err;
    }
    // Truncation matters because the damaged file may be shorter than the one it replaces, down to
    // 0 bytes.
    std::ofstream out(plan.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out ? std::string() : "cannot write " + plan.path.string();
}

// The same words that --codec accepts.
const char* CodecName(Codec c) {
    return c == Codec::Hevc ? "hevc" : "h264";
}

std::string WriteManifest(const RecordingPlan& plan, const EncodeSettings& s,
                          const std::vector<std::string>& lines) {
    // The error code isn't looked at: if the folder can't be made, opening the manifest fails and
    // is reported at the end.
    std::error_code ec;
    std::filesystem::create_directories(plan.manifestPath.parent_path(), ec);
    std::ofstream out(plan.manifestPath, std::ios::binary | std::ios::trunc);
    out << "file " << plan.path.filename().string() << '\n'
        << "codec " << CodecName(plan.codec) << '\n'
        << "channels " << plan.channels << '\n'
        << "fps " << s.fps << '\n'
        << "size " << s.width << 'x' << s.height << '\n';
    // Lines such as front_size, noise and damage appear when the setting is in use, so a plain
    // recording's manifest stays without them.
    if (s.frontWidth > 0) {
        out << "front_size " << s.frontWidth << 'x' << s.frontHeight << '\n';
    }
    if (s.noise > 0) {
        out << "noise " << s.noise << '\n';
    }
    // Seconds and frames are the planned figures, also for a damaged recording; what survives is
    // told by the sample lines. audio_rate is the rate the sound was made at, not the declared
    // one.
    out << "seconds " << plan.seconds << '\n'
        << "frames " << plan.seconds * s.fps << '\n'
        << "audio_rate " << s.audioRate << '\n';
    if (s.soundSeconds >= 0) {
        out << "sound_seconds " << s.soundSeconds << '\n';
    }
    if (s.declaredRate > 0) {
        out << "declared_rate " << s.declaredRate << '\n';
    }
    out << "streams";
    // Lists the streams in file order; two channels with sound give "streams video video audio
    // data".
    for (int c = 0; c < plan.channels; ++c) {
        out << " video";
    }
    out << (s.soundSeconds != 0 ? " audio" : "") << " data\n"
        << "header " << (s.header == HeaderFill::Random ? "random" : "zero") << '\n';
    if (plan.damage != Damage::None) {
        out << "damage " << DamageName(plan.damage) << '\n';
    }
    out << "samples\n";
    for (const std::string& line : lines) {
        out << line << '\n';
    }
    out << "end\n";
    out.close();
    return out ? std::string() : "cannot write " + plan.manifestPath.string();
}

// Encodes all channels into memory first, because the file needs their samples interleaved frame
// by frame. Then it muxes, overwrites the header, applies any damage and writes the manifest,
// stopping at the first error.
std::string WriteFiles(const RecordingPlan& plan, const EncodeSettings& s,
                       std::span<const MotionSample> route) {
    const int frames = plan.seconds * s.fps;
    std::vector<std::vector<Bytes>> video(plan.channels);
    std::vector<AVCodecParameters*> params;
    // `owned` keeps the parameters alive until the end of the function, while `params` holds plain
    // pointers to them for Open.
    std::vector<CodecParametersPtr> owned;
    for (int c = 0; c < plan.channels; ++c) {
        owned.emplace_back(avcodec_parameters_alloc());
        if (!owned.back()) {
            return "out of memory";
        }
        params.push_back(owned.back().get());
        if (std::string err = EncodeChannel(plan, s, route, c, params.back(), video[c]);
            !err.empty()) {
            return err;
        }
        // Checks the first picture of each second, frames 0, 25, 50 and so on at 25 fps, so a file
        // that breaks the one-second key rhythm isn't written.
        for (int f = 0; f < frames; f += s.fps) {
            if (!IsKeySample(video[c][f], plan.codec)) {
                return "encoder made no key picture at frame " + std::to_string(f);
            }
        }
    }
    const std::vector<Bytes> audio =
        MakeAudio(s.audioRate, s.soundSeconds < 0 ? plan.seconds : s.soundSeconds);
    const int audioPerPacket = s.audioRate / kAudioPacketsPerSecond;
    const int ticks = plan.seconds * kTicksPerSecond;
    // The route covers the whole card. A 5-second recording starting at tick 50 needs 50 samples
    // from there, so the route must hold at least 100.
    if (plan.firstTick + ticks > static_cast<int64_t>(route.size())) {
        return "route too short";
    }
    const MotionSample* motion = route.data() + plan.firstTick;

    AviOutput out;
    if (std::string err = out.Open(plan.path, plan, s, params); !err.empty()) {
        return err;
    }
    size_t nextAudio = 0;
    int nextTick = 0;
    std::string err;
    for (int f = 0; f < frames && err.empty(); ++f) {
        // Runs before the frame's pictures, so each second opens with its GPS sentence, taken from
        // the route sample at that second.
        if (f % s.fps == 0) {
            const int second = f / s.fps;
            err = out.Sentence(RmcSentence(plan, motion[second * kTicksPerSecond], second));
            if (err.empty() && second == 0) {
                err = out.Info(CameraText(plan));
            }
        }
        for (int c = 0; c < plan.channels && err.empty(); ++c) {
            err = out.Video(c, video[c][f]);
        }
        // Due when its start time is at or before the picture's time f / fps.
        while (err.empty() && nextAudio < audio.size() &&
               static_cast<int64_t>(nextAudio) * s.fps <=
                   static_cast<int64_t>(f) * kAudioPacketsPerSecond) {
            err = out.Audio(audio[nextAudio], static_cast<int64_t>(nextAudio) * audioPerPacket);
            ++nextAudio;
        }
        // Comparing products of whole numbers avoids rounding. At 25 fps tick 1 is due at frame 3
        // (25 <= 30) and tick 2 at frame 5 (50 <= 50). The last tick starts before the last
        // picture, so none is left after the loop.
        while (err.empty() && nextTick < ticks &&
               static_cast<int64_t>(nextTick) * s.fps <=
                   static_cast<int64_t>(f) * kTicksPerSecond) {
            // The noise uses the tick's index on the card, not in the recording, so it carries on
            // from one file to the next instead of repeating.
            const SensorCounts counts =
                SenseMotion(motion[nextTick], s.seed, plan.firstTick + nextTick);
            // Each test excludes the other type, so Both passes the two of them and writes 'N'
            // first.
            if (s.gsensor != GSensor::ThreeAxis) {
                err = out.Sensor6(counts.six);
            }
            if (err.empty() && s.gsensor != GSensor::SixAxis) {
                err = out.Sensor3(counts.three);
            }
            ++nextTick;
        }
    }
    // Sound longer than the pictures goes on after the last of them.
    while (err.empty() && nextAudio < audio.size()) {
        err = out.Audio(audio[nextAudio], static_cast<int64_t>(nextAudio) * audioPerPacket);
        ++nextAudio;
    }
    if (err.empty()) {
        err = out.Finish();
    }
    if (err.empty()) {
        err = OverwriteHeader(plan, s);
    }
    // A copy, because damage may drop lines that out still holds as written.
    std::vector<std::string> lines = out.lines();
    if (err.empty()) {
        err = ApplyDamage(plan, s, lines);
    }
    if (err.empty()) {
        err = WriteManifest(plan, s, lines);
    }
    return err;
}

}  // namespace

// Tells key samples by their first NAL unit, after a start code of three or four bytes. This works
// because the encoders are set to put parameter sets in front of key pictures. Samples too short
// to hold a start code and one more byte are not key.
bool IsKeySample(std::span<const uint8_t> b, Codec codec) {
    // 0x40 is the first header byte of an HEVC video parameter set (type 32, shifted left by one);
    // 0x67 is an H.264 sequence parameter set (type 7 with the highest reference priority).
    const uint8_t first = codec == Codec::Hevc ? 0x40 : 0x67;
    if (b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1) {
        return b[3] == first;
    }
    return b.size() >= 5 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1 && b[4] == first;
}

// Returns an empty string on success. Errors get the recording's path in front, which tells them
// apart when several recordings are written in parallel.
std::string WriteRecording(const RecordingPlan& plan, const EncodeSettings& settings,
                           std::span<const MotionSample> route) {
    const std::string err = WriteFiles(plan, settings, route);
    return err.empty() ? err : plan.path.string() + ": " + err;
}

}  // namespace kestro::cardgen
