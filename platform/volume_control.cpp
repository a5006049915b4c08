#include "platform/volume_control.h"

#include <algorithm>
#include <utility>

namespace kestro {

void OutputVolume::SetWord(uint32_t word) {
    word_.store(word, std::memory_order_relaxed);
    if (device_) {
        device_(word);
    }
}

void OutputVolume::AttachDevice(std::function<void(uint32_t)> device) {
    device_ = std::move(device);
    if (device_) {
        device_(Word());
    }
}

uint32_t OutputVolume::WordForPosition(int position) {
    const uint32_t level = static_cast<uint32_t>(std::clamp(position, 0, 100)) * 65535u / 100u;
    return level * 65537u;  // the same level left (low word) and right (high word)
}

int OutputVolume::PositionForWord(uint32_t word) {
    return static_cast<int>((word & 0xFFFFu) * 100u / 65535u);
}

void VolumeMute::OnSliderMoved(int position) {
    output_.SetWord(OutputVolume::WordForPosition(position));
    m_isMuted = false;
}

int VolumeMute::OnMuteButton(int sliderPosition) {
    if (!m_isMuted) {
        m_savedVolume = sliderPosition;
        output_.SetWord(0);
        m_isMuted = true;
        return 0;
    }
    output_.SetWord(OutputVolume::WordForPosition(m_savedVolume));
    m_isMuted = false;
    return m_savedVolume;
}

}  // namespace kestro
