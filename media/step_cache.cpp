/*
 * Keeps decoded YUV420P pictures per channel, looked up by frame number. Configure sets the
 * picture sizes and one capacity for all channels; Insert hands out a buffer for the caller to
 * fill, and Find returns that picture later. When a channel is full, the picture farthest from the
 * current position, in the order Distance defines, gives up its slot. A pointer from Find or
 * Insert may therefore be reused or freed by the next call that inserts, erases, clears or
 * reconfigures.
 */
#include "media/step_cache.h"

#include <algorithm>
#include <new>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace kestro {

namespace {

// Row alignment of cached pictures: what the scaler's vector code wants.
constexpr int kRowAlign = 32;

}  // namespace

// Copies the plane pointers, not the pixels, so the view is valid only while this picture keeps
// its buffer.
YuvPicture StepPicture::view() const {
    YuvPicture picture;
    for (int i = 0; i < 3; ++i) {
        picture.plane[i] = plane[i];
        picture.pitch[i] = pitch[i];
    }
    picture.width = width;
    picture.height = height;
    return picture;
}

StepPictureCache::StepPictureCache(size_t ceilingBytes) : m_ceilingBytes(ceilingBytes) {}

size_t StepPictureCache::PictureBytes(PictureSize size) {
    if (size.empty()) {
        return 0;
    }
    // For 1920x1080 this is 2073600 bytes of luma plus twice 518400 of chroma, 3110400 in all. A
    // negative FFmpeg error becomes 0 below.
    const int bytes =
        av_image_get_buffer_size(AV_PIX_FMT_YUV420P, size.width, size.height, kRowAlign);
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

void StepPictureCache::Configure(const std::array<PictureSize, kChannelCount>& sizes,
                                 int intervalFrames, int position) {
    size_t perFrame = 0;  // one picture of every shown channel
    for (int c = 0; c < kChannelCount; ++c) {
        const PictureSize& size = sizes[c];
        // The held buffers are laid out for the former size, so none of them can be kept.
        if (size.width != m_sizes[c].width || size.height != m_sizes[c].height) {
            m_pictures[c].clear();
        }
        m_sizes[c] = size;
        perFrame += PictureBytes(size);
    }
    const int wanted = std::max(intervalFrames, 0) + 1;
    int capacity = wanted;
    if (perFrame > 0) {
        // An interval of 30 wants 31 pictures per channel. Two 1920x1080 channels take 6220800
        // bytes per frame, so a ceiling of 100000000 lowers that to 16.
        capacity = static_cast<int>(std::min<size_t>(wanted, m_ceilingBytes / perFrame));
    }
    // One picture per channel is allowed even where that exceeds the ceiling.
    m_capacity = std::max(capacity, 1);
    for (int c = 0; c < kChannelCount; ++c) {
        while (static_cast<int>(m_pictures[c].size()) > m_capacity) {
            m_pictures[c].erase(m_pictures[c].begin() + FarthestIndex(c, position));
        }
    }
}

size_t StepPictureCache::bytesUsed() const {
    size_t bytes = 0;
    for (const auto& pictures : m_pictures) {
        for (const auto& picture : pictures) {
            bytes += picture->byteCount;
        }
    }
    return bytes;
}

const StepPicture* StepPictureCache::Find(int channel, int frame) const {
    if (channel < 0 || channel >= kChannelCount) {
        return nullptr;
    }
    for (const auto& picture : m_pictures[channel]) {
        if (picture->frame == frame) {
            return picture.get();
        }
    }
    return nullptr;
}

int64_t StepPictureCache::Distance(int frame, int position) {
    // Widening first keeps the subtraction from overflowing, and 2^32 is larger than any
    // difference of two 32-bit frames. At position 100, frame 90 scores 10 and frame 101 scores
    // 4294967297.
    const int64_t d = int64_t{frame} - position;
    // Every picture ahead goes before any picture behind.
    return d > 0 ? (int64_t{1} << 32) + d : -d;
}

int StepPictureCache::FarthestIndex(int channel, int position) const {
    int farthest = -1;
    int64_t farthestDistance = -1;
    const auto& pictures = m_pictures[channel];
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int64_t d = Distance(pictures[i]->frame, position);
        if (d > farthestDistance) {
            farthestDistance = d;
            farthest = static_cast<int>(i);
        }
    }
    return farthest;
}

bool StepPictureCache::WouldKeep(int channel, int frame, int position) const {
    if (channel < 0 || channel >= kChannelCount || m_sizes[channel].empty()) {
        return false;
    }
    const auto& pictures = m_pictures[channel];
    // A frame already held passes even when the channel is full, since Insert returns its existing
    // slot. Otherwise the new frame must be strictly nearer: with 85 to 100 held at position 100,
    // frame 101 is refused.
    if (static_cast<int>(pictures.size()) < m_capacity || Find(channel, frame)) {
        return true;
    }
    const int farthest = FarthestIndex(channel, position);
    return farthest >= 0 &&
           Distance(frame, position) < Distance(pictures[farthest]->frame, position);
}

StepPicture* StepPictureCache::Insert(int channel, int frame, int position) {
    if (!WouldKeep(channel, frame, position)) {
        return nullptr;
    }
    auto& pictures = m_pictures[channel];
    for (auto& picture : pictures) {
        if (picture->frame == frame) {
            return picture.get();  // decoded again: same picture, same buffer
        }
    }
    const PictureSize size = m_sizes[channel];
    std::unique_ptr<StepPicture> slot;
    if (static_cast<int>(pictures.size()) >= m_capacity) {
        const int farthest = FarthestIndex(channel, position);
        // The slot leaves the list before it is refilled. If a later step fails, the evicted
        // picture is gone and the channel holds one fewer.
        slot = std::move(pictures[farthest]);
        pictures.erase(pictures.begin() + farthest);
    } else {
        slot.reset(new (std::nothrow) StepPicture);
        if (!slot) {
            return nullptr;
        }
    }
    // A recycled slot of the right size keeps its buffer, which shows the old frame's pixels until
    // the caller overwrites them.
    if (!slot->bytes || slot->width != size.width || slot->height != size.height) {
        const size_t bytes = PictureBytes(size);
        slot->bytes.reset(static_cast<uint8_t*>(av_malloc(bytes)));
        if (!slot->bytes) {
            return nullptr;
        }
        slot->byteCount = bytes;
        slot->width = size.width;
        slot->height = size.height;
        uint8_t* planes[4] = {};
        int pitches[4] = {};
        // Format, size and alignment must match those in PictureBytes, or the planes would not fit
        // the allocated bytes.
        if (av_image_fill_arrays(planes, pitches, slot->bytes.get(), AV_PIX_FMT_YUV420P, size.width,
                                 size.height, kRowAlign) < 0) {
            return nullptr;
        }
        for (int i = 0; i < 3; ++i) {
            slot->plane[i] = planes[i];
            slot->pitch[i] = pitches[i];
        }
    }
    slot->frame = frame;
    pictures.push_back(std::move(slot));
    return pictures.back().get();
}

void StepPictureCache::Erase(int channel, int frame) {
    if (channel < 0 || channel >= kChannelCount) {
        return;
    }
    auto& pictures = m_pictures[channel];
    std::erase_if(pictures, [frame](const auto& picture) { return picture->frame == frame; });
}

void StepPictureCache::Clear() {
    // Sizes and capacity stay, so pictures can be inserted again without another Configure.
    for (auto& pictures : m_pictures) {
        pictures.clear();
    }
}

}  // namespace kestro
