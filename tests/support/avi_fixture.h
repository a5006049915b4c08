// Writes small AVI files with hand-made packets, for tests of the recording reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace kestro::test {

enum class FixtureStream { Video, Audio, Record };

struct FixtureStreamSpec {
    FixtureStream type = FixtureStream::Video;
    AVCodecID codec = AV_CODEC_ID_H264;  // video only; AV_CODEC_ID_NONE writes an unknown fourcc
};

struct FixturePacket {
    int stream = 0;
    std::vector<uint8_t> bytes;
};

// Writes the streams and packets in this exact file order. With `zeroHeader` the first
// 12 bytes are overwritten with zeros afterwards, as cameras leave them. False on failure.
bool WriteAviFixture(const std::string& path, const std::vector<FixtureStreamSpec>& streams,
                     const std::vector<FixturePacket>& packets, bool zeroHeader = true);

// File helpers.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A copy of a camera file with its first 12 bytes repaired into a RIFF AVI header (for the
// ffmpeg CLI); false for a file of 12 bytes or less or when it cannot be written.
bool WriteRepairedCopy(const std::string& source, const std::string& destination);

// A fresh empty folder below the system's temporary folder, removed by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

}  // namespace kestro::test
