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
    int samples = 0;
    kestro::ForEachSample(reader, buffer, [&](const kestro::Sample& sample) {
        if (sample.bytes.size() > buffer.size() ||
            (!sample.bytes.empty() &&
             (sample.bytes.data() < buffer.data() ||
              sample.bytes.data() + sample.bytes.size() > buffer.data() + buffer.size()))) {
            std::abort();  // the sample must lie inside the caller's buffer
        }
        return ++samples < 100000;
    });
    return 0;
}
