#include "media/playback_store.h"

#include <algorithm>
#include <utility>

namespace kestro {

bool PlaybackStore::SoughtKeyStored(SeekInto& seek) const {
    const auto count = static_cast<int32_t>(next.video.size());
    for (; seek.scanned < count; ++seek.scanned) {
        const VideoSampleStore& sample = next.video[seek.scanned];
        if (sample.channel != 0) {
            continue;
        }
        if (seek.counted + 1 >= seek.frame && sample.key) {
            return true;
        }
        ++seek.counted;
    }
    return false;
}

bool PlaybackStore::TakeNextLocked(bool whileRead, bool& wait, Left& left) {
    wait = nextState == NextState::Reading;
    if (nextState != NextState::Ready && !(whileRead && wait)) {
        return false;
    }
    left = Left{};
    if (wait) {
        // Taken while the side reader still reads it: the reader goes on into `current`.
        nextTaken = true;
        growing = true;
        wait = false;
        left.takenWhileRead = true;
    }
    left.frames = StoredFrames(current);
    left.chunks = static_cast<int32_t>(current.pcm.size());
    const int32_t audioIndex = current.m_audioReadIndex;
    std::swap(current, next);
    next.Clear();
    nextState = NextState::None;
    current.m_frameCounter = 0;
    current.m_audioReadIndex = std::max(audioIndex - left.chunks, 0);
    return true;
}

}  // namespace kestro
