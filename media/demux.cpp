/*
 * Turns the next packet of an open recording into one classified sample: video, audio, text or
 * sensor values. ReadSample picks the path by the stream's codec type, and packets that are
 * neither video nor audio are sorted by their first byte in ClassifyRecord. Payloads are copied or
 * converted into the caller's buffer, so a sample's bytes outlive the packet but hold only until
 * that buffer is reused. DecodeSensorSample later turns the bytes of a sensor sample back into
 * axis values. The reader carries the last video channel from one call to the next.
 */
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

// The low byte comes first and the result is signed: bytes 00 08 give 2048, FF FF give -1.
int16_t ReadLe16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Copies `payload` into `buffer` as a sample of `kind`, or drops it when it does not fit.
void Deliver(std::span<const uint8_t> payload, SampleKind kind, std::span<uint8_t> buffer,
             Sample& sample) {
    if (payload.size() > buffer.size()) {
        return;  // kind None, no bytes
    }
    if (!payload.empty()) {
        std::memcpy(buffer.data(), payload.data(), payload.size());
    }
    sample.kind = kind;
    sample.bytes = std::span<const uint8_t>(buffer.data(), payload.size());
}

// Writes decoded sensor values into the buffer as a Sensor sample.
void DeliverSensor(const void* values, uint32_t bytes, std::span<uint8_t> buffer, Sample& sample) {
    // No size check here: the callers make sure that the buffer holds `bytes` before they convert.
    std::memcpy(buffer.data(), values, bytes);
    sample.kind = SampleKind::Sensor;
    sample.bytes = std::span<const uint8_t>(buffer.data(), bytes);
}

void ClassifyRecord(std::span<const uint8_t> record, std::span<uint8_t> buffer, Sample& sample) {
    if (record.empty()) {
        return;  // an empty chunk carries nothing to classify
    }
    switch (record[0]) {
        case '$':
            Deliver(record, SampleKind::Text, buffer, sample);
            return;
        case 'M': {
            // A record cut short is dropped with kind None while the status stays Ok, so reading
            // can go on; only an unknown tag reports Failed.
            if (record.size() < 4 || buffer.size() < kSensor3Bytes) {
                return;
            }
            int32_t axes[3];
            for (int i = 0; i < 3; ++i) {
                // Unsigned bytes centred on 128, with the sign turned round: 128 gives 0, 0 gives
                // 128 and 255 gives -127.
                axes[i] = 128 - static_cast<int32_t>(record[1 + i]);
            }
            DeliverSensor(axes, kSensor3Bytes, buffer, sample);
            return;
        }
        case 'N': {
            // The tag and six 16-bit values: 1 + 6 * 2 = 13 bytes.
            if (record.size() < 13 || buffer.size() < kSensor6Bytes) {
                return;
            }
            float values[6];
            for (int i = 0; i < 6; ++i) {
                const int v = ReadLe16(record.data() + 1 + 2 * i);
                // 2048 is the zero point and 512 counts make 1.0: 2560 gives 1.0, 0 gives -4.0.
                values[i] = static_cast<float>(v - 2048) * 8.0f / 4096.0f;
            }
            DeliverSensor(values, kSensor6Bytes, buffer, sample);
            return;
        }
        case 'V': {
            // A record of the tag alone is delivered as the text "V", so that the sample is not
            // empty; otherwise the tag is cut off. A '$' record keeps its first byte.
            static constexpr uint8_t kTagOnly[] = {'V'};
            std::span<const uint8_t> text =
                record.size() == 1 ? std::span<const uint8_t>(kTagOnly) : record.subspan(1);
            Deliver(text, SampleKind::Text, buffer, sample);
            return;
        }
        default:
            sample.status = DemuxStatus::Failed;
            return;
    }
}

}  // namespace

// Accepts both start code lengths, 00 00 01 and 00 00 00 01, followed by the header byte of a VPS
// (HEVC) or an SPS (taken for every other codec).
bool StartsWithParameterSet(std::span<const uint8_t> p, AVCodecID codec) {
    const uint8_t header = codec == AV_CODEC_ID_HEVC ? 0x40 : 0x67;
    if (p.size() >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == header) {
        return true;
    }
    return p.size() >= 5 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1 && p[4] == header;
}

// The length alone tells the two layouts apart, so they must differ in size. With any other length
// `out` is left untouched.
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

Sample ReadSample(RecordingReader& reader, std::span<uint8_t> buffer, PayloadCopy copy) {
    Sample sample;
    // Audio and record samples keep this value, so they carry the channel of the last video packet
    // read before them.
    sample.channel = reader.lastVideoChannel;
    if (!reader.isOpen() || !reader.packet) {
        return sample;  // Failed
    }
    AVFormatContext* context = reader.input->context();
    AVPacket* packet = reader.packet.get();
    const int rc = av_read_frame(context, packet);
    if (rc == AVERROR_EOF) {
        sample.status = DemuxStatus::EndOfFile;
        return sample;
    }
    if (rc < 0) {
        return sample;  // Failed
    }
    // Declared only after a successful read; from here each return unreferences the packet, which
    // is reused by the next call.
    PacketRelease release(packet);
    sample.status = DemuxStatus::Ok;

    const std::span<const uint8_t> payload =
        packet->data ? std::span<const uint8_t>(packet->data, static_cast<size_t>(packet->size))
                     : std::span<const uint8_t>();
    const int index = packet->stream_index;
    switch (context->streams[index]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (index >= 0 && index <= 3) {
                reader.lastVideoChannel = static_cast<uint8_t>(index);
                sample.channel = reader.lastVideoChannel;
            }
            if (reader.videoParser && reader.videoParserContext) {
                sample.key = StartsWithParameterSet(payload, reader.videoCodecId);
            }
            if (payload.empty() || payload[0] != 0) {
                return sample;  // not a start code: dropped (kind None)
            }
            // The sample still tells its channel and key flag, but its bytes are empty and the
            // buffer is not written.
            if (copy == PayloadCopy::NoPictures) {
                if (payload.size() <= buffer.size()) {  // dropped as a copy would be
                    sample.kind = SampleKind::Video;
                    sample.bytes = std::span<const uint8_t>(buffer.data(), 0);
                }
                return sample;
            }
            Deliver(payload, SampleKind::Video, buffer, sample);
            return sample;
        case AVMEDIA_TYPE_AUDIO:
            Deliver(payload, SampleKind::Audio, buffer, sample);
            return sample;
        default:
            // The record stream: neither video nor audio (the camera writes no format
            // for it, so it is not reported as a data stream).
            ClassifyRecord(payload, buffer, sample);
            return sample;
    }
}

}  // namespace kestro
