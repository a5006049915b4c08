// Decoded pictures kept for stepping back frame by frame.
//
// Stepping back in a recording whose key samples are far apart is the slow path of every
// player: the frame before the one shown can only be decoded from the key sample before
// it. StepPictureCache keeps the pane-sized pictures of the frames around the shown one,
// so that a step back inside them needs no decoding at all.
//
// Size: each shown channel keeps up to one key-frame interval and one more picture (the
// whole interval before a key frame and the key frame itself), fewer when that would pass
// the memory ceiling, never fewer than one (the picture shown). When it is full, pictures
// ahead of the position go first, the farthest first, then the farthest behind it: the
// pictures kept are those nearest the position on the side a step back needs (stepping
// forward costs one sample per channel, stepping back a decode from the key sample).
//
// Threads: calls for different channels may run on different threads at once (each
// channel has its own pictures); Configure, Clear and the byte counts only while no other
// call runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/engine_state.h"
#include "media/ffmpeg_handles.h"
#include "media/video_decoder.h"

namespace kestro {

// Memory ceiling of the step cache when none is given: four panes of 960x540 for a 30-frame
// interval fit (about 100 MB).
inline constexpr size_t kDefaultStepCacheBytes = size_t{128} << 20;

// One decoded picture of one channel, scaled to its pane: planar YUV 4:2:0 in one buffer,
// rows aligned for the scaler's vector code.
struct StepPicture {
    int frame = -1;  // the channel's frame number (its sample number in file order)
    int width = 0;
    int height = 0;
    AvBytesPtr bytes;
    size_t byteCount = 0;
    uint8_t* plane[3] = {};
    int pitch[3] = {};

    YuvPicture view() const;
};

class StepPictureCache {
  public:
    explicit StepPictureCache(size_t ceilingBytes = kDefaultStepCacheBytes);

    // Bytes one cached picture of `size` takes.
    static size_t PictureBytes(PictureSize size);

    // Sizes the cache for pictures of `sizes` (an empty size: the channel is not shown and
    // keeps nothing) and key-frame intervals of up to `intervalFrames` frames. A channel
    // whose size changed loses its pictures; pictures beyond a smaller capacity go farthest
    // from `position` first.
    void Configure(const std::array<PictureSize, kChannelCount>& sizes, int intervalFrames,
                   int position);
    // Pictures each shown channel keeps.
    int capacityFrames() const { return m_capacity; }
    size_t ceilingBytes() const { return m_ceilingBytes; }
    // Bytes of all pictures held.
    size_t bytesUsed() const;
    // Pictures held for `channel`.
    int count(int channel) const { return static_cast<int>(m_pictures[channel].size()); }

    const StepPicture* Find(int channel, int frame) const;
    // Whether a picture of `frame` would be kept if it came in now, with the position at
    // `position` (so the caller can skip scaling pictures that would go at once).
    bool WouldKeep(int channel, int frame, int position) const;
    // Room for the picture of `frame`, evicting as above when full (the evicted picture's
    // buffer is reused). The caller fills the planes; on failure it calls Erase. Null when
    // the picture would not be kept, the channel is not shown, or memory runs out.
    StepPicture* Insert(int channel, int frame, int position);
    void Erase(int channel, int frame);
    void Clear();

  private:
    // Eviction order: larger goes first.
    static int64_t Distance(int frame, int position);
    // Index of the picture that goes first; -1 when none.
    int FarthestIndex(int channel, int position) const;

    size_t m_ceilingBytes;
    int m_capacity = 1;
    std::array<PictureSize, kChannelCount> m_sizes{};
    // One list per channel: each touched only by the thread working on that channel.
    std::array<std::vector<std::unique_ptr<StepPicture>>, kChannelCount> m_pictures;
};

}  // namespace kestro
