/*
 * Opens a recording through the shared reader and hands out its samples one at a time. Open must
 * succeed first; it notes channels, sizes, sound rate and frame count from the stream headers.
 * Next then loops over ReadSample until it has a sample worth passing on or the reading ends.
 */
#include "export/sample_source.h"

namespace kestro {

SampleSource::SampleSource() : m_buffer(kSampleBufferBytes) {}

// Earlier results are not reset here, m_done included, so use a fresh object for each recording.
bool SampleSource::Open(const std::string& path) {
    ChannelInfo info;
    if (m_reader.OpenRecordingFile(path, info) != 1) {
        return false;
    }
    // The reader takes the samples as stored, without the demultiplexer's frame parser.
    const AVFormatContext* context = m_reader.input->context();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        // ReadSample numbers channels by stream index.
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && i < 4) {
            m_present[i] = true;
            m_width[i] = parameters->width > 0 ? parameters->width : 0;
            m_height[i] = parameters->height > 0 ? parameters->height : 0;
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && m_soundRate == 0 &&
                   parameters->sample_rate > 0) {
            // The first sound stream with a valid rate wins; later ones are ignored.
            m_soundRate = parameters->sample_rate;
        }
    }
    if (context->nb_streams > 0) {
        int seconds = 0;
        int frames = 0;
        ProbeFromFrameCount(context->streams[0]->nb_frames, context->streams[0]->time_base,
                            fileSize(), seconds, frames);
        // Only the frame count is kept from the probe, which looks at the first stream alone.
        m_declaredFrames = frames;
    }
    return true;
}

SourceRead SampleSource::Next(SourceSample& sample) {
    if (m_done) {
        return m_last;
    }
    for (;;) {
        const Sample read = ReadSample(m_reader, m_buffer);
        if (!read.ok()) {
            m_done = true;
            // Whatever stops the reading other than the end of the file counts as Failed.
            m_last = read.status == DemuxStatus::EndOfFile ? SourceRead::End : SourceRead::Failed;
            return m_last;
        }
        if (read.kind == SampleKind::None ||
            (read.kind == SampleKind::Video && read.bytes.empty())) {
            continue;
        }
        sample.kind = read.kind;
        sample.channel = read.channel;
        sample.key = read.key;
        sample.bytes = read.bytes;
        if (sample.kind == SampleKind::Sensor && !DecodeSensorSample(sample.bytes, sample.sensor)) {
            // The fields set above stay changed when the sample is skipped, so callers may use
            // `sample` only after SourceRead::Sample.
            continue;
        }
        return SourceRead::Sample;
    }
}

uint64_t SampleSource::fileSize() const {
    if (!m_reader.input) {
        return 0;
    }
    if (const RecordingInput* input = m_reader.input->input()) {
        return input->fileSize();
    }
    const AVFormatContext* context = m_reader.input->context();
    const int64_t size = context && context->pb ? avio_size(context->pb) : -1;
    // avio_size returns a negative error code when the size is unknown; callers get 0.
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

uint64_t SampleSource::position() const {
    if (!m_reader.input) {
        return 0;
    }
    if (const RecordingInput* input = m_reader.input->input()) {
        return input->position();
    }
    const AVFormatContext* context = m_reader.input->context();
    const int64_t at = context && context->pb ? avio_tell(context->pb) : -1;
    return at > 0 ? static_cast<uint64_t>(at) : 0;
}

}  // namespace kestro
