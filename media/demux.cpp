#include "media/demux.h"

#include <cstring>

namespace kestro {

namespace {

// Unreferences the packet on every path that read one.
class PacketRelease {
  public:
    explicit PacketRelease(AVPacket* packet) : m_packet(packet) {}
    ~PacketRelease() { av_packet_unref(m_packet); }
    PacketRelease(const PacketRelease&) = delete;
    PacketRelease& operator=(const PacketRelease&) = delete;

  private:
    AVPacket* m_packet;
};

int16_t ReadLe16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Copies `payload` into `buffer` as a sample of `kind`, or drops it when it does not fit.
DemuxStatus Deliver(std::span<const uint8_t> payload, SampleKind sampleKind,
                    std::span<uint8_t> buffer, SampleKind& kind, uint32_t& size) {
    if (payload.size() > buffer.size()) {
        kind = SampleKind::None;
        size = 0;
        return DemuxStatus::Ok;
    }
    if (!payload.empty()) {
        std::memcpy(buffer.data(), payload.data(), payload.size());
    }
    kind = sampleKind;
    size = static_cast<uint32_t>(payload.size());
    return DemuxStatus::Ok;
}

DemuxStatus ClassifyRecord(std::span<const uint8_t> record, std::span<uint8_t> buffer,
                           SampleKind& kind, uint32_t& size) {
    if (record.empty()) {
        size = 0;  // an empty chunk carries nothing to classify
        return DemuxStatus::Ok;
    }
    switch (record[0]) {
        case '$':
            return Deliver(record, SampleKind::Text, buffer, kind, size);
        case 'M': {
            if (record.size() < 4 || buffer.size() < kSensor3Bytes) {
                size = 0;
                return DemuxStatus::Ok;
            }
            int32_t axes[3];
            for (int i = 0; i < 3; ++i) {
                axes[i] = 128 - static_cast<int32_t>(record[1 + i]);
            }
            std::memcpy(buffer.data(), axes, sizeof axes);
            kind = SampleKind::Sensor;
            size = kSensor3Bytes;
            return DemuxStatus::Ok;
        }
        case 'N': {
            if (record.size() < 13 || buffer.size() < kSensor6Bytes) {
                size = 0;
                return DemuxStatus::Ok;
            }
            float values[6];
            for (int i = 0; i < 6; ++i) {
                const int v = ReadLe16(record.data() + 1 + 2 * i);
                values[i] = static_cast<float>(v - 2048) * 8.0f / 4096.0f;
            }
            std::memcpy(buffer.data(), values, sizeof values);
            kind = SampleKind::Sensor;
            size = kSensor6Bytes;
            return DemuxStatus::Ok;
        }
        case 'V': {
            static constexpr uint8_t kTagOnly[] = {'V'};
            std::span<const uint8_t> text =
                record.size() == 1 ? std::span<const uint8_t>(kTagOnly) : record.subspan(1);
            return Deliver(text, SampleKind::Text, buffer, kind, size);
        }
        default:
            return DemuxStatus::Failed;
    }
}

}  // namespace

bool StartsWithParameterSet(std::span<const uint8_t> p, AVCodecID codec) {
    const uint8_t header = codec == AV_CODEC_ID_HEVC ? 0x40 : 0x67;
    if (p.size() >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == header) {
        return true;
    }
    return p.size() >= 5 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1 && p[4] == header;
}

bool DecodeSensorSample(std::span<const uint8_t> sample, SensorSample& out) {
    if (sample.size() == kSensor3Bytes) {
        out.sixAxis = false;
        std::memcpy(out.axes3, sample.data(), kSensor3Bytes);
        return true;
    }
    if (sample.size() == kSensor6Bytes) {
        out.sixAxis = true;
        std::memcpy(out.axes6, sample.data(), kSensor6Bytes);
        return true;
    }
    return false;
}

DemuxStatus ReadSample(RecordingReader& reader, uint8_t& channel, SampleKind& kind, uint8_t& key,
                       uint32_t& size, std::span<uint8_t> buffer) {
    if (!reader.isOpen() || !reader.packet) {
        return DemuxStatus::Failed;
    }
    AVFormatContext* context = reader.input->context();
    AVPacket* packet = reader.packet.get();
    const int rc = av_read_frame(context, packet);
    if (rc == AVERROR_EOF) {
        return DemuxStatus::EndOfFile;
    }
    kind = SampleKind::None;
    if (rc < 0) {
        return DemuxStatus::Failed;
    }
    PacketRelease release(packet);
    key = 0;

    const std::span<const uint8_t> payload =
        packet->data ? std::span<const uint8_t>(packet->data, static_cast<size_t>(packet->size))
                     : std::span<const uint8_t>();
    const int index = packet->stream_index;
    switch (context->streams[index]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            kind = SampleKind::Video;
            if (index >= 0 && index <= 3) {
                channel = static_cast<uint8_t>(index);
            }
            if (reader.videoParser && reader.videoParserContext) {
                key = StartsWithParameterSet(payload, reader.videoCodecId) ? 1 : 0;
            }
            if (payload.empty() || payload[0] != 0) {
                kind = SampleKind::None;  // not a start code: dropped
                size = 0;
                return DemuxStatus::Ok;
            }
            return Deliver(payload, SampleKind::Video, buffer, kind, size);
        case AVMEDIA_TYPE_AUDIO:
            return Deliver(payload, SampleKind::Audio, buffer, kind, size);
        default:
            // The record stream: neither video nor audio (the camera writes no format
            // for it, so it is not reported as a data stream).
            return ClassifyRecord(payload, buffer, kind, size);
    }
}

}  // namespace kestro
