/*
 * Converts slider positions to packed stereo words, keeps the current word in an atomic and pushes
 * changes to the attached device. VolumeMute drives it from slider and button events.
 */
#include "platform/volume_control.h"

#include <algorithm>
#include <utility>

namespace kestro {

void OutputVolume::SetWord(uint32_t word) {
    m_word.store(word, std::memory_order_relaxed);
    if (m_device) {
        m_device(word);
    }
}

void OutputVolume::AttachDevice(std::function<void(uint32_t)> device) {
    m_device = std::move(device);
    if (m_device) {
        m_device(Word());
    }
}

uint32_t OutputVolume::WordForPosition(int position) {
    // Clamped before the cast, as a negative position would become huge. Position 50 gives 32767,
    // and PositionForWord turns that back into 49.
    const uint32_t level = static_cast<uint32_t>(std::clamp(position, 0, 100)) * 65535u / 100u;
    return level * 65537u;  // the same level left (low word) and right (high word)
}

int OutputVolume::PositionForWord(uint32_t word) {
    return static_cast<int>((word & 0xFFFFu) * 100u / 65535u);
}

void VolumeMute::OnSliderMoved(int position) {
    m_output.SetWord(OutputVolume::WordForPosition(position));
    m_isMuted = false;
}

int VolumeMute::OnMuteButton(int sliderPosition) {
    if (!m_isMuted) {
        m_savedVolume = sliderPosition;
        m_output.SetWord(0);
        m_isMuted = true;
        return 0;
    }
    // Restored from the saved position; the argument is ignored here.
    m_output.SetWord(OutputVolume::WordForPosition(m_savedVolume));
    m_isMuted = false;
    return m_savedVolume;
}

}  // namespace kestro
