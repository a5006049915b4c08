// Copy mode: one pass over the recording. Each chosen channel's samples are written
// unchanged into its own MP4 (the muxer stores Annex-B access units length-prefixed and builds
// avcC/hvcC from the parameter sets given as the track's configuration), starting at the key
// sample at or before In; the sound is encoded to AAC once per distinct start and written into
// every channel's file; the valid GPS fixes of the range go into NAME.gpx.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "export/aac_encoder.h"
#include "export/export_internal.h"
#include "export/output_file.h"
#include "telemetry/gpx_writer.h"

namespace kestro {

namespace {

// Samples of one AAC frame.
constexpr int64_t kAacFrameSamples = 1024;
// Sound handed to an encoder thread at a time: 16 frames, about a third of a second.
constexpr int64_t kSoundBatchSamples = 16 * kAacFrameSamples;
// Most pictures whose index room is reserved in front (held in memory while writing: about
// 40 bytes each); a longer range (only a header without a frame count and a far Out give one)
// has its index moved in front at the end instead.
constexpr int64_t kMaxIndexRoomFrames = 1'000'000;

struct PendingSample {
    std::vector<uint8_t> bytes;
    int64_t frame = 0;
    bool key = false;
};

struct ChannelOutput {
    explicit ChannelOutput(int c, std::string path) : channel(c), target(std::move(path)) {}
    int channel;
    AtomicFile target;
    Mp4Writer writer;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    // Samples from the last key sample on, while In has not been reached.
    std::vector<PendingSample> pending;
    int64_t read = 0;         // samples of this channel read so far: the next one's frame
    int64_t startFrame = -1;  // first frame written (a key frame at or before In); -1 not yet
    int64_t written = 0;      // frames written
    bool done = false;        // a frame at or after the end of the range was read
};

// The sound of the channels that start at the same frame, encoded once.
struct SoundBranch {
    int64_t startSample = 0;  // absolute sample index of the first sample
    int64_t fedUpTo = 0;      // absolute sample index up to which the encoder has the sound
    AacEncodeThread encoder;  // beside the reading, on a second processor
    std::vector<ChannelOutput*> channels;
};

class CopyExport {
  public:
    CopyExport(const ExportRequest& request, SampleSource& source, const FrameRange& range,
               const FileIdentity& recording, std::stop_token stop, const ExportProgress& progress)
        : m_request(request),
          m_source(source),
          m_range(range),
          m_recording(recording),
          m_stop(std::move(stop)),
          m_progress(progress),
          m_fps(source.frameRate()),
          m_rate(source.soundRate()),
          m_withSound(request.sound && source.hasSound()) {}

    ~CopyExport() {
        if (m_gpxFile) {
            std::fclose(m_gpxFile);
        }
    }
    CopyExport(const CopyExport&) = delete;
    CopyExport& operator=(const CopyExport&) = delete;

    ExportResult Run();

  private:
    ExportResult Prepare(const std::vector<int>& channels);
    ExportResult OnVideo(ChannelOutput& out, const SourceSample& sample);
    ExportResult StartChannel(ChannelOutput& out, std::span<const uint8_t> keySample);
    ExportResult WriteVideo(ChannelOutput& out, std::span<const uint8_t> bytes, int64_t frame,
                            bool key);
    // Hands the branch's encoder the sound up to `upTo` (what has been read of it); unless
    // `all`, only once a batch has gathered, so that the encoder thread wakes seldom.
    ExportResult FeedSound(SoundBranch& branch, int64_t upTo, bool all);
    ExportResult FeedAllSound();
    // Writes the sound packets the branch's encoder has made (all of them, once Finish is
    // queued, with `waitForEnd`).
    ExportResult DrainSound(SoundBranch& branch, bool waitForEnd);
    ExportResult WriteSoundPacket(SoundBranch& branch, AVPacket* packet);
    void TrimSound();
    int64_t SampleOfFrame(int64_t frame) const {
        return static_cast<int64_t>(std::llround(static_cast<double>(frame) * m_rate / m_fps));
    }
    // The end of the sound of `out`: where its pictures end so far.
    int64_t SoundLimit(const ChannelOutput& out) const {
        return SampleOfFrame(out.startFrame + out.written);
    }
    bool AllVideoDone() const;
    // Room kept for the index in front of the data of `out`'s file; 0 when the number of
    // samples has no bound (the index is then moved in front at the end).
    int64_t IndexRoom(const ChannelOutput& out) const;
    double Fraction() const;
    ExportResult Finish();

    const ExportRequest& m_request;
    SampleSource& m_source;
    const FrameRange m_range;
    const FileIdentity m_recording;
    const std::stop_token m_stop;
    ProgressMeter m_progress;
    const int m_fps;
    const int m_rate;
    const bool m_withSound;

    std::string m_base;
    ReadEnd m_end;  // how the reading ended
    // Before the outputs: their files leave it (Forget) when they close.
    DiskFlusher m_flusher;
    std::vector<std::unique_ptr<ChannelOutput>> m_outputs;
    ChannelOutput* m_byChannel[4] = {};
    std::vector<std::unique_ptr<SoundBranch>> m_branches;
    PacketPtr m_packet{av_packet_alloc()};

    // Sound read so far from m_pcmOrigin on (absolute sample index of m_pcm[0]).
    std::vector<int16_t> m_pcm;
    int64_t m_pcmOrigin = 0;
    PcmAssembler m_assembler;

    // GPS: stamped in pictures of the stamp channel read before each record.
    int m_stampChannel = 0;
    int64_t m_stampFrames = 0;
    std::unique_ptr<AtomicFile> m_gpxTarget;
    std::FILE* m_gpxFile = nullptr;
    std::unique_ptr<GpxWriter> m_gpx;
};

ExportResult CopyExport::Prepare(const std::vector<int>& channels) {
    m_base = RecordingBaseName(m_request.sourcePath);
    const std::string folder = m_request.target.size() > 1 && m_request.target.back() == '/'
                                   ? m_request.target.substr(0, m_request.target.size() - 1)
                                   : m_request.target;
    // Every file this export may write, before anything is.
    std::vector<std::string> finalPaths;
    for (const int c : channels) {
        finalPaths.push_back(folder + "/" + ChannelFileName(m_base, c));
    }
    finalPaths.push_back(folder + "/" + GpxFileName(m_base));
    if (ExportResult checked =
            ExportFailureOf(CheckTargets(finalPaths, m_recording, m_request.replaceExisting));
        checked.status != ExportStatus::Ok) {
        return checked;
    }
    for (const int c : channels) {
        auto out = std::make_unique<ChannelOutput>(c, folder + "/" + ChannelFileName(m_base, c));
        if (const int error = out->target.Create()) {
            return ExportFailure(TargetStatusOf<ExportStatus>(error), error,
                                 out->target.finalPath());
        }
        m_byChannel[c] = out.get();
        m_outputs.push_back(std::move(out));
    }
    m_gpxTarget = std::make_unique<AtomicFile>(folder + "/" + GpxFileName(m_base));
    if (const int error = m_gpxTarget->Create()) {
        return ExportFailure(TargetStatusOf<ExportStatus>(error), error, m_gpxTarget->finalPath());
    }
    m_gpxFile = std::fopen(m_gpxTarget->temporaryPath().c_str(), "w");
    if (!m_gpxFile) {
        const int error = errno;
        return ExportFailure(TargetStatusOf<ExportStatus>(error), error, m_gpxTarget->finalPath());
    }
    m_gpx = std::make_unique<GpxWriter>(m_gpxFile);
    std::string name = m_request.sourcePath;
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    m_gpx->Begin(name);
    for (int c = 0; c < 4; ++c) {
        if (m_source.HasChannel(c)) {
            m_stampChannel = c;
            break;
        }
    }
    if (!m_packet) {
        return ExportFailure(ExportStatus::EncodeFailed, ENOMEM, "out of memory");
    }
    return {};
}

ExportResult CopyExport::StartChannel(ChannelOutput& out, std::span<const uint8_t> keySample) {
    if (const int rc = out.writer.Allocate(out.target.temporaryPath()); rc < 0) {
        return FailureFromAv(rc, true, ExportStatus::EncodeFailed, out.target.finalPath());
    }
    out.video = out.writer.AddStream();
    if (!out.video) {
        return ExportFailure(ExportStatus::EncodeFailed, ENOMEM, "out of memory");
    }
    AVCodecParameters* video = out.video->codecpar;
    video->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codec_id = m_source.codec();
    if (video->codec_id == AV_CODEC_ID_HEVC) {
        // The muxer's default for H.265 is 'hev1'; players on some systems open only 'hvc1',
        // which says the track's configuration holds the parameter sets: it does (those of
        // the first key sample; the samples keep theirs as well).
        video->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    video->width = m_source.width(out.channel);
    video->height = m_source.height(out.channel);
    if (video->width <= 0 || video->height <= 0) {
        // The header states no size: the parameter sets do.
        ParserPtr parser(av_parser_init(m_source.codec()));
        const AVCodec* decoder = avcodec_find_decoder(m_source.codec());
        CodecContextPtr parsing(decoder ? avcodec_alloc_context3(decoder) : nullptr);
        if (parser && parsing) {
            std::vector<uint8_t> padded(keySample.begin(), keySample.end());
            padded.resize(keySample.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            uint8_t* data = nullptr;
            int size = 0;
            av_parser_parse2(parser.get(), parsing.get(), &data, &size, padded.data(),
                             static_cast<int>(keySample.size()), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            video->width = parser->width;
            video->height = parser->height;
        }
    }
    const std::vector<uint8_t> sets = LeadingParameterSets(m_source.codec(), keySample);
    if (!sets.empty()) {
        video->extradata =
            static_cast<uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!video->extradata) {
            return ExportFailure(ExportStatus::EncodeFailed, ENOMEM, "out of memory");
        }
        std::copy(sets.begin(), sets.end(), video->extradata);
        video->extradata_size = static_cast<int>(sets.size());
    }
    out.video->time_base = AVRational{1, m_fps};
    out.video->avg_frame_rate = AVRational{m_fps, 1};

    if (m_withSound) {
        // The branch of the channels starting at this frame.
        const int64_t start = SampleOfFrame(out.startFrame);
        SoundBranch* branch = nullptr;
        for (const auto& existing : m_branches) {
            if (existing->startSample == start) {
                branch = existing.get();
            }
        }
        if (!branch) {
            auto made = std::make_unique<SoundBranch>();
            if (const int rc = made->encoder.Open(m_rate); rc < 0) {
                return FailureFromAv(rc, false,
                                     rc == AVERROR_ENCODER_NOT_FOUND ? ExportStatus::EncoderMissing
                                                                     : ExportStatus::EncodeFailed,
                                     "AAC encoder");
            }
            made->startSample = start;
            made->fedUpTo = start;
            branch = made.get();
            m_branches.push_back(std::move(made));
        }
        branch->channels.push_back(&out);
        out.audio = out.writer.AddStream();
        if (!out.audio) {
            return ExportFailure(ExportStatus::EncodeFailed, ENOMEM, "out of memory");
        }
        if (const int rc =
                avcodec_parameters_from_context(out.audio->codecpar, branch->encoder.context());
            rc < 0) {
            return FailureFromAv(rc, false, ExportStatus::EncodeFailed, "AAC parameters");
        }
        out.audio->time_base = AVRational{1, m_rate};
    }
    if (const int rc = out.writer.Begin(IndexRoom(out), &m_flusher); rc < 0) {
        return FailureFromAv(rc, true, ExportStatus::EncodeFailed, out.target.finalPath());
    }
    return {};
}

ExportResult CopyExport::WriteVideo(ChannelOutput& out, std::span<const uint8_t> bytes,
                                    int64_t frame, bool key) {
    AVPacket* packet = m_packet.get();
    packet->data = const_cast<uint8_t*>(bytes.data());
    packet->size = static_cast<int>(bytes.size());
    packet->stream_index = out.video->index;
    packet->pts = packet->dts =
        av_rescale_q(frame - out.startFrame, AVRational{1, m_fps}, out.video->time_base);
    packet->duration = av_rescale_q(1, AVRational{1, m_fps}, out.video->time_base);
    packet->flags = key ? AV_PKT_FLAG_KEY : 0;
    const int rc = out.writer.Write(packet, false);
    packet->data = nullptr;
    packet->size = 0;
    if (rc < 0) {
        return FailureFromAv(rc, true, ExportStatus::EncodeFailed, out.target.finalPath());
    }
    ++out.written;
    return {};
}

ExportResult CopyExport::OnVideo(ChannelOutput& out, const SourceSample& sample) {
    const int64_t frame = out.read++;
    if (out.done) {
        return {};
    }
    if (frame >= m_range.endFrame) {
        out.done = true;
        out.pending.clear();
        return {};
    }
    if (out.startFrame < 0) {
        if (frame < m_range.inFrame) {
            // Before In: keep the samples from the last key sample on.
            if (sample.key) {
                out.pending.clear();
            }
            if (sample.key || !out.pending.empty()) {
                out.pending.push_back(
                    {{sample.bytes.begin(), sample.bytes.end()}, frame, sample.key});
            }
            return {};
        }
        if (sample.key) {
            out.pending.clear();  // the key sample at In itself
        } else if (out.pending.empty()) {
            return {};  // no key sample yet: the channel starts at the next one
        }
        out.startFrame = out.pending.empty() ? frame : out.pending.front().frame;
        const std::span<const uint8_t> keySample =
            out.pending.empty() ? sample.bytes
                                : std::span<const uint8_t>(out.pending.front().bytes);
        if (ExportResult started = StartChannel(out, keySample);
            started.status != ExportStatus::Ok) {
            return started;
        }
        for (const PendingSample& p : out.pending) {
            if (ExportResult w = WriteVideo(out, p.bytes, p.frame, p.key);
                w.status != ExportStatus::Ok) {
                return w;
            }
        }
        out.pending.clear();
        out.pending.shrink_to_fit();
    }
    return WriteVideo(out, sample.bytes, frame, sample.key);
}

ExportResult CopyExport::WriteSoundPacket(SoundBranch& branch, AVPacket* packet) {
    const AVRational from{1, m_rate};
    for (ChannelOutput* out : branch.channels) {
        // Every file gets its own reference to the same bytes.
        AVPacket* copy = av_packet_clone(packet);
        if (!copy) {
            return ExportFailure(ExportStatus::EncodeFailed, ENOMEM, "out of memory");
        }
        copy->stream_index = out->audio->index;
        av_packet_rescale_ts(copy, from, out->audio->time_base);
        const int rc = out->writer.Write(copy, false);
        av_packet_free(&copy);
        if (rc < 0) {
            return FailureFromAv(rc, true, ExportStatus::EncodeFailed, out->target.finalPath());
        }
    }
    return {};
}

ExportResult CopyExport::FeedSound(SoundBranch& branch, int64_t upTo, bool all) {
    const int64_t available = m_pcmOrigin + static_cast<int64_t>(m_pcm.size());
    const int64_t end = std::min(upTo, available);
    if (end <= branch.fedUpTo || (!all && end - branch.fedUpTo < kSoundBatchSamples)) {
        return {};
    }
    const int64_t from = branch.fedUpTo - m_pcmOrigin;
    branch.encoder.Add(
        std::span<const int16_t>(m_pcm.data() + from, static_cast<size_t>(end - branch.fedUpTo)));
    branch.fedUpTo = end;
    return {};
}

ExportResult CopyExport::DrainSound(SoundBranch& branch, bool waitForEnd) {
    std::vector<PacketPtr> packets;
    const int rc = branch.encoder.Take(packets, waitForEnd);
    for (PacketPtr& packet : packets) {
        if (ExportResult w = WriteSoundPacket(branch, packet.get()); w.status != ExportStatus::Ok) {
            return w;
        }
    }
    if (rc < 0) {
        return FailureFromAv(rc, false, ExportStatus::EncodeFailed, "AAC encoder");
    }
    return {};
}

ExportResult CopyExport::FeedAllSound() {
    // A channel about to start may join a branch: its file needs the sound from the start.
    for (const auto& out : m_outputs) {
        if (out->startFrame < 0 && !out->done) {
            return {};
        }
    }
    for (auto& branch : m_branches) {
        int64_t limit = INT64_MAX;
        for (const ChannelOutput* out : branch->channels) {
            limit = std::min(limit, SoundLimit(*out));
        }
        if (ExportResult fed = FeedSound(*branch, limit, false); fed.status != ExportStatus::Ok) {
            return fed;
        }
        if (ExportResult drained = DrainSound(*branch, false); drained.status != ExportStatus::Ok) {
            return drained;
        }
    }
    TrimSound();
    return {};
}

void CopyExport::TrimSound() {
    // Keep what an encoder still needs and what a channel that has not started may need.
    int64_t keep = m_pcmOrigin + static_cast<int64_t>(m_pcm.size());
    for (const auto& branch : m_branches) {
        keep = std::min(keep, branch->fedUpTo);
    }
    for (const auto& out : m_outputs) {
        if (out->startFrame < 0 && !out->done) {
            keep = std::min(
                keep, SampleOfFrame(out->pending.empty() ? out->read : out->pending.front().frame));
        }
    }
    constexpr int64_t kTrimSamples = 1 << 18;
    if (keep - m_pcmOrigin >= kTrimSamples) {
        m_pcm.erase(m_pcm.begin(), m_pcm.begin() + (keep - m_pcmOrigin));
        m_pcmOrigin = keep;
    }
}

int64_t CopyExport::IndexRoom(const ChannelOutput& out) const {
    const int64_t declared = m_source.declaredFrames();
    int64_t frames = m_range.endFrame == INT64_MAX ? INT64_MAX : m_range.endFrame - out.startFrame;
    if (declared > 0) {
        frames = std::min(frames, declared - out.startFrame);
    }
    if (frames == INT64_MAX || frames <= 0 || frames > kMaxIndexRoomFrames) {
        return 0;
    }
    const int64_t soundFrames =
        m_withSound ? (SampleOfFrame(frames) + kAacFrameSamples - 1) / kAacFrameSamples + 2 : 0;
    return Mp4IndexBound(frames, soundFrames);
}

bool CopyExport::AllVideoDone() const {
    for (const auto& out : m_outputs) {
        if (!out->done) {
            return false;
        }
    }
    return true;
}

double CopyExport::Fraction() const {
    const int64_t declared = m_source.declaredFrames();
    const int64_t last = std::min<int64_t>(m_range.endFrame, declared > 0 ? declared : INT64_MAX);
    if (last != INT64_MAX && last > 0) {
        int64_t read = INT64_MAX;
        for (const auto& out : m_outputs) {
            read = std::min(read, out->read);
        }
        return static_cast<double>(read) / static_cast<double>(last);
    }
    const uint64_t size = m_source.fileSize();
    return size > 0 ? static_cast<double>(m_source.position()) / static_cast<double>(size) : 0.0;
}

ExportResult CopyExport::Finish() {
    std::vector<AtomicFile*> targets;
    ExportResult result;
    int64_t firstFrame = INT64_MAX;
    int64_t lastFrame = 0;
    for (const auto& out : m_outputs) {
        if (out->startFrame < 0 || out->written == 0) {
            continue;  // no picture of this channel in the range: no file
        }
        firstFrame = std::min(firstFrame, out->startFrame);
        lastFrame = std::max(lastFrame, out->startFrame + out->written);
        result.videoFrames = std::max(result.videoFrames, out->written);
    }
    if (firstFrame == INT64_MAX) {
        return NoPictureFailure(m_end, m_range, m_request.fromSec, m_fps);
    }
    // The rest of the sound, up to where each branch's pictures end.
    for (auto& branch : m_branches) {
        int64_t limit = INT64_MAX;
        for (const ChannelOutput* out : branch->channels) {
            limit = std::min(limit, SoundLimit(*out));
        }
        if (ExportResult fed = FeedSound(*branch, limit, true); fed.status != ExportStatus::Ok) {
            return fed;
        }
        branch->encoder.Finish();
        if (ExportResult drained = DrainSound(*branch, true); drained.status != ExportStatus::Ok) {
            return drained;
        }
    }
    for (const auto& out : m_outputs) {
        if (out->startFrame < 0 || out->written == 0) {
            continue;
        }
        if (const int rc = out->writer.Finish(); rc < 0) {
            return FailureFromAv(rc, true, ExportStatus::WriteFailed, out->target.finalPath());
        }
        targets.push_back(&out->target);
    }
    m_gpx->End();
    const bool gpxWritten = std::fflush(m_gpxFile) == 0 && !std::ferror(m_gpxFile);
    const int gpxError = gpxWritten ? 0 : errno;
    const int closed = std::fclose(m_gpxFile);
    m_gpxFile = nullptr;
    if (!gpxWritten || closed != 0) {
        const int error = gpxError ? gpxError : errno;
        return ExportFailure(TargetStatusOf<ExportStatus>(error), error, m_gpxTarget->finalPath());
    }
    targets.push_back(m_gpxTarget.get());
    if (m_stop.stop_requested()) {
        return ExportFailure(ExportStatus::Cancelled);
    }
    if (ExportResult committed = ExportFailureOf(
            CommitAll(targets.data(), targets.size(), m_request.replaceExisting, m_recording));
        committed.status != ExportStatus::Ok) {
        return committed;
    }
    for (const AtomicFile* target : targets) {
        result.files.push_back(target->finalPath());
    }
    result.exportedSec = static_cast<double>(lastFrame - firstFrame) / m_fps;
    result.warning = BreakOffWarning(m_end, lastFrame, m_fps);
    m_progress.Done();
    return result;
}

ExportResult CopyExport::Run() {
    ExportResult failure;
    const std::vector<int> channels = ChosenChannels(m_request, m_source, failure);
    if (channels.empty()) {
        return failure;
    }
    if (ExportResult prepared = Prepare(channels); prepared.status != ExportStatus::Ok) {
        return prepared;
    }
    const int64_t soundEnd =
        m_range.endFrame == INT64_MAX ? INT64_MAX : SampleOfFrame(m_range.endFrame);
    SourceSample sample;
    for (;;) {
        if (m_stop.stop_requested()) {
            return ExportFailure(ExportStatus::Cancelled);
        }
        // Everything of the range has been read: the pictures and the sound up to their end.
        if (AllVideoDone() &&
            (!m_withSound || m_pcmOrigin + static_cast<int64_t>(m_pcm.size()) >= soundEnd)) {
            break;
        }
        const SourceRead read = m_source.Next(sample);
        if (read == SourceRead::End) {
            m_end = ReadEnd{true, m_stampFrames, m_source.declaredFrames()};
            break;
        }
        if (read == SourceRead::Failed) {
            return ExportFailure(ExportStatus::SourceDamaged, 0,
                                 "the recording cannot be read past " +
                                     std::to_string(m_source.position()) + " bytes");
        }
        switch (sample.kind) {
            case SampleKind::Video: {
                if (sample.channel == m_stampChannel) {
                    ++m_stampFrames;
                }
                ChannelOutput* out = m_byChannel[sample.channel & 3];
                if (!out) {
                    break;
                }
                if (ExportResult r = OnVideo(*out, sample); r.status != ExportStatus::Ok) {
                    return r;
                }
                if (m_withSound) {
                    if (ExportResult r = FeedAllSound(); r.status != ExportStatus::Ok) {
                        return r;
                    }
                }
                m_progress.Report(Fraction());
                break;
            }
            case SampleKind::Audio:
                if (m_withSound) {
                    m_assembler.Add(sample.bytes, m_pcm);
                    if (ExportResult r = FeedAllSound(); r.status != ExportStatus::Ok) {
                        return r;
                    }
                }
                break;
            case SampleKind::Text: {
                // The fix belongs to the picture that follows it in the file.
                const int64_t frame = m_stampFrames;
                if (frame >= m_range.inFrame && frame < m_range.endFrame) {
                    if (const auto point =
                            GpxPointFromSentence(SentenceText(sample.bytes).c_str())) {
                        m_gpx->AddPoint(*point);
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    return Finish();
}

}  // namespace

ExportResult RunCopyExport(const ExportRequest& request, SampleSource& source,
                           const FrameRange& range, const FileIdentity& recording,
                           std::stop_token stop, const ExportProgress& progress) {
    CopyExport run(request, source, range, recording, std::move(stop), progress);
    ExportResult result = run.Run();
    return result;
}

}  // namespace kestro
