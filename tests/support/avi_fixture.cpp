/*
 * Builds AVI files through FFmpeg's muxer and offers the file and folder helpers around them.
 * WriteAviFixture declares the streams, writes the packets in the caller's order and closes the
 * file, and only then reopens it through ReadFileBytes and WriteFileBytes to blank the header.
 * WriteRepairedCopy goes the other way and puts a valid header on a copy.
 */
#include "tests/support/avi_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kestro::test {

bool WriteAviFixture(const std::string& path, const std::vector<FixtureStreamSpec>& streams,
                     const std::vector<FixturePacket>& packets, bool zeroHeader) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) {
        return false;
    }
    // From here until the context is freed, failures clear `ok` instead of returning, so the
    // packet, the open file and the context are released on one path.
    bool ok = true;
    for (const FixtureStreamSpec& spec : streams) {
        AVStream* st = avformat_new_stream(out, nullptr);
        if (!st) {
            ok = false;
            break;
        }
        AVCodecParameters* par = st->codecpar;
        switch (spec.type) {
            case FixtureStream::Video:
                par->codec_type = AVMEDIA_TYPE_VIDEO;
                par->codec_id = spec.codec;
                // Other codecs keep tag 0, which lets the muxer choose a fourcc from its own
                // table.
                if (spec.codec == AV_CODEC_ID_HEVC) {
                    par->codec_tag = MKTAG('H', 'E', 'V', 'C');
                } else if (spec.codec == AV_CODEC_ID_NONE) {
                    par->codec_tag = MKTAG('Q', 'Q', 'Q', 'Q');
                }
                par->width = 64;
                par->height = 64;
                st->time_base = AVRational{1, 30};
                st->avg_frame_rate = AVRational{30, 1};
                break;
            case FixtureStream::Audio:
                par->codec_type = AVMEDIA_TYPE_AUDIO;
                par->codec_id = AV_CODEC_ID_PCM_S16LE;
                par->sample_rate = 8000;
                av_channel_layout_default(&par->ch_layout, 1);
                par->bits_per_coded_sample = 16;
                // One channel of 16 bits is 2 bytes per sample frame, hence also 8000 * 16 bits
                // per second.
                par->block_align = 2;
                par->bit_rate = 8000 * 16;
                st->time_base = AVRational{1, 8000};
                break;
            case FixtureStream::Record:
                par->codec_type = AVMEDIA_TYPE_DATA;
                st->time_base = AVRational{1, 10};
                break;
        }
    }
    if (ok && !(out->oformat->flags & AVFMT_NOFILE)) {
        ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    }
    ok = ok && avformat_write_header(out, nullptr) >= 0;
    // The next timestamp of each stream. Audio advances by samples, so a 1600-byte packet adds
    // 800; packets of other streams add 1.
    std::vector<int64_t> next(streams.size(), 0);
    AVPacket* pkt = av_packet_alloc();
    for (size_t i = 0; ok && i < packets.size(); ++i) {
        const FixturePacket& p = packets[i];
        if (av_new_packet(pkt, static_cast<int>(p.bytes.size())) < 0) {
            ok = false;
            break;
        }
        std::copy(p.bytes.begin(), p.bytes.end(), pkt->data);
        pkt->stream_index = p.stream;
        // `p.stream` is used as an index unchecked, so it must name one of `streams`.
        const bool audio = streams[p.stream].type == FixtureStream::Audio;
        pkt->dts = pkt->pts = next[p.stream];
        next[p.stream] += audio ? static_cast<int64_t>(p.bytes.size() / 2) : 1;
        pkt->flags = AV_PKT_FLAG_KEY;
        // av_write_frame does not reorder packets between streams as the interleaving variant
        // would, which keeps the caller's file order. It also leaves the packet with the caller,
        // hence the unref.
        ok = av_write_frame(out, pkt) >= 0;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // The trailer may follow only a successfully written header, which `ok` implies here.
    if (ok) {
        ok = av_write_trailer(out) >= 0;
    }
    // Freeing the context does not close the file. Closing also flushes it, which the rereading
    // below relies on.
    if (out->pb) {
        avio_closep(&out->pb);
    }
    avformat_free_context(out);
    if (ok && zeroHeader) {
        std::vector<uint8_t> bytes = ReadFileBytes(path);
        if (bytes.size() < 12) {
            return false;
        }
        std::fill(bytes.begin(), bytes.begin() + 12, 0);
        ok = WriteFileBytes(path, bytes);
    }
    return ok;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-test-XXXXXX").string();
    // mkdtemp fills in the X's in place. On failure the path stays empty, and the destructor then
    // removes nothing.
    if (char* made = mkdtemp(pattern.data())) {
        m_path = made;
    }
}

TempDir::~TempDir() {
    // With an error code, a folder that cannot be removed does not throw out of the destructor.
    std::error_code ec;
    if (!m_path.empty()) {
        std::filesystem::remove_all(m_path, ec);
    }
}

bool WriteRepairedCopy(const std::string& source, const std::string& destination) {
    std::vector<uint8_t> bytes = ReadFileBytes(source);
    if (bytes.size() <= 12) {
        return false;
    }
    // A RIFF size leaves out the 8 bytes of the tag and the size itself and is stored low byte
    // first: 1000 bytes give 992, written as E0 03 00 00.
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    const uint8_t header[12] = {'R',
                                'I',
                                'F',
                                'F',
                                static_cast<uint8_t>(riff),
                                static_cast<uint8_t>(riff >> 8),
                                static_cast<uint8_t>(riff >> 16),
                                static_cast<uint8_t>(riff >> 24),
                                'A',
                                'V',
                                'I',
                                ' '};
    std::copy(header, header + 12, bytes.begin());
    return WriteFileBytes(destination, bytes);
}

}  // namespace kestro::test
