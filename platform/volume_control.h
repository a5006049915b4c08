// The sound volume and the mute switch of the main window.
//
// OutputVolume is the device volume word the sound output applies (left level in the low
// 16 bits, right level in the high 16 bits, 0..65535 each). The output may read it from any
// thread, or attach itself as the device so that every change is handed to it. VolumeMute
// carries the rules of the volume slider and the mute button.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace kestro {

class OutputVolume {
  public:
    static constexpr uint32_t kFull = 0xFFFFFFFFu;

    uint32_t Word() const { return m_word.load(std::memory_order_relaxed); }
    // Stores the word and hands it to the attached device. User-interface thread.
    void SetWord(uint32_t word);

    // The device that applies the volume (for example the sound output's SetVolume). It gets
    // the current word at once and every later change. User-interface thread.
    void AttachDevice(std::function<void(uint32_t)> device);

    // Level of the left channel, 0..65535.
    int LeftLevel() const { return static_cast<int>(Word() & 0xFFFFu); }

    // Device word for a volume slider position: min(p, 100) * 65535 / 100 on both channels.
    static uint32_t WordForPosition(int position);
    // Slider position (0..100) that shows the left level of `word`, rounded down.
    static int PositionForWord(uint32_t word);

  private:
    std::atomic<uint32_t> m_word{kFull};
    std::function<void(uint32_t)> m_device;
};

class VolumeMute {
  public:
    explicit VolumeMute(OutputVolume& output) : m_output(output) {}

    // The slider moved to `position`: the device follows and muting ends (the stored volume
    // is not brought back).
    void OnSliderMoved(int position);

    // The mute button. Muting stores `sliderPosition` and silences the device; unmuting
    // restores the stored volume. Returns the slider position to show.
    int OnMuteButton(int sliderPosition);

    bool IsMuted() const { return m_isMuted; }
    int SavedVolume() const { return m_savedVolume; }

  private:
    OutputVolume& m_output;
    bool m_isMuted = false;
    int m_savedVolume = 0;
};

}  // namespace kestro
