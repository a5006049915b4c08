// Fuzz target: the recording reader and the sample demultiplexer over arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/demux.h"
#include "media/recording_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    kestro::RecordingReader reader;
    kestro::ChannelInfo info;
    if (reader.OpenRecordingMemory({data, size}, info) != 1) {
        return 0;
    }
    // Smaller than the player's buffer, so oversize samples are exercised too.
    static std::vector<uint8_t> buffer(64 * 1024);
    uint8_t channel = 0;
    for (int i = 0; i < 100000; ++i) {
        kestro::SampleKind kind = kestro::SampleKind::None;
        uint8_t key = 0;
        uint32_t sampleSize = 0;
        if (kestro::ReadSample(reader, channel, kind, key, sampleSize, buffer) !=
            kestro::DemuxStatus::Ok) {
            break;
        }
        if (sampleSize > buffer.size()) {
            std::abort();
        }
    }
    return 0;
}
