// Frame steps and exact paused seeks of the playback engine.
//
// The user-interface thread asks for a step (one frame forward or back) or for one exact
// frame (a seek or skip while paused); the decoder thread serves the requests while playing
// is held, with a FrameStepper of its own: it shows exactly that frame of every shown
// channel through the same PictureSink as playing does, and posts UM_STEP_SHOWN with the
// frame; the engine then moves the slider and the telemetry there as after a seek.
// Between requests it fills the step cache with the pictures behind the position, one
// sample per channel at a time, and stops as soon as a request, a resume or a stop comes.
//
// Resuming after steps plays on from the frame after the one shown: the user-interface
// thread moves the read position to the channel-0 key sample at or before it (ResumePoint)
// and the decoder thread decodes the frame-sets up to it without presenting them
// (PresentFrom).
//
// Hardware decoding mode steps with the same software stepper: its pictures must be
// exactly the frame asked for, and the stepper decodes a few intervals at most. Its
// sample-by-sample playing shows what it decodes at once, so there a resume after steps
// plays on from the key sample (the frames up to the stepped one are shown again).
//
// Threads: the request, the position shown and the resume point are guarded by the
// engine's store lock (passed in as `storeLock`), whose condition variable wakes the
// decoder thread. The stepper, its source and the pane sizes are touched by the decoder
// thread only, between Begin and End.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "media/engine_state.h"
#include "media/frame_step.h"
#include "media/recording_store.h"
#include "media/video_decoder.h"

namespace kestro {

// Where playing goes on after steps: the read index of a channel-0 key sample, its frame,
// and the first frame to present (the one after the frame shown).
struct StepResumePoint {
    int32_t readIndex = -1;
    int32_t keyFrame = 0;
    int32_t presentFrom = 0;
};

class StepControl {
  public:
    // `post(frame)` posts UM_STEP_SHOWN for a frame shown (from the decoder thread). All
    // references must outlive the control.
    StepControl(const RecordingStore& store, std::mutex& storeLock,
                std::condition_variable& storeChanged, EngineState& state, PictureSink& sink,
                std::function<void(int frame)> post);
    ~StepControl();
    StepControl(const StepControl&) = delete;
    StepControl& operator=(const StepControl&) = delete;

    // ---- User-interface thread (each takes the store lock and wakes the decoder thread)
    // One frame forward (+1) or back (-1); steps asked for before the first is served add up.
    void RequestStep(int delta);
    // Exactly `frame` (clamped to the frames stored); replaces steps not yet served.
    void RequestFrame(int frame);
    // The frame the panes show while held (the last one stepped to, else the last one
    // played); -1 when none is known.
    int ShownFrame() const;
    // Takes the resume point of the steps served since the last resume (and drops requests
    // not yet served); none when no step was served.
    std::optional<StepResumePoint> TakeResumePoint();
    // A jump of the read position (a playing seek or skip, a new recording): the steps
    // served before are no longer where playing goes on.
    void ForgetSteps();

    // ---- Decoder thread
    // The decoder thread starts for a recording of `codec` (the stepper prepares at the
    // first request).
    void Begin(AVCodecID codec);
    // The decoder thread ends: the stepper's decoders and pictures go.
    void End();
    // The decoder thread went on into a trip's next recording, which took the store's
    // place: the stepper starts afresh on it (requests not yet served stay). Takes the
    // store lock.
    void ChangeRecording();
    // Held: serves requests and fills the cache until `released` (called under `lock`)
    // holds. `lock` holds the store lock on entry and on return. `shownFrame`: the frame
    // the playing path showed last (-1: none).
    void ServeWhileHeld(std::unique_lock<std::mutex>& lock, int64_t shownFrame,
                        const std::function<bool()>& released);
    // Under the store lock: the first frame to present after a resume from steps, when the
    // samples taken under `serial` belong to it; -1 otherwise.
    int64_t PresentFrom(uint32_t serial) const {
        return serial == m_presentSerial ? m_presentFrom : -1;
    }
    // User-interface thread, under the store lock, with the serial of the jump to the
    // resume point.
    void SetPresentFrom(uint32_t serial, int64_t frame) {
        m_presentSerial = serial;
        m_presentFrom = frame;
    }

    // For tests: the stepper's position on the decoder thread (after it has served).
    int stepperPosition() const;

  private:
    bool HasRequest() const { return m_requestFrame >= 0 || m_requestDelta != 0; }
    // Decoder thread, without the lock: prepares the stepper or follows the pane sizes.
    bool Ready();
    std::array<PictureSize, kChannelCount> PaneSizes() const;

    const RecordingStore& m_store;
    std::mutex& m_storeLock;
    std::condition_variable& m_storeChanged;
    EngineState& m_state;
    PictureSink& m_sink;
    std::function<void(int)> m_post;

    // Guarded by m_storeLock.
    int m_requestFrame = -1;  // an exact frame asked for; -1 none
    int m_requestDelta = 0;   // steps asked for after it
    int m_shownFrame = -1;    // the frame the panes show while held
    bool m_stepped = false;   // a step was served since the last resume
    StepResumePoint m_resume;
    uint32_t m_presentSerial = 0;  // serial of the jump to the resume point
    int64_t m_presentFrom = -1;

    // Written by the decoder thread, read by anyone. Atomic.
    std::atomic<int> m_stepperPosition{-1};

    // Decoder thread only, between Begin and End.
    StoreFrameSource m_source;
    std::unique_ptr<FrameStepper> m_stepper;
    AVCodecID m_codec = AV_CODEC_ID_NONE;
    bool m_prepared = false;
    std::array<PictureSize, kChannelCount> m_sizes{};
    bool m_filling = false;  // FillCache has more to do
};

}  // namespace kestro
