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
// Threads: the requests, the position shown and the resume point are guarded by the
// store lock (PlaybackStore), whose condition variable wakes the decoder thread. An exact
// frame asked for is the store's one queued seek (QueuedSeek::Kind::Exact); the steps asked
// for after it are counted here. The stepper, its source and the pane sizes are touched by the
// decoder thread only, between Begin and End.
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
#include "media/playback_store.h"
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
    StepControl(PlaybackStore& stores, EngineState& state, PictureSink& sink,
                std::function<void(int frame)> post);
    ~StepControl();
    StepControl(const StepControl&) = delete;
    StepControl& operator=(const StepControl&) = delete;

    // ---- User-interface thread (each takes the store lock and wakes the decoder thread)
    // One frame forward (+1) or back (-1); steps asked for before the first is served add up.
    void RequestStep(int delta);
    // Exactly `frame` (clamped to the frames stored): queued as the store's seek, replacing
    // the seek waiting and steps not yet served. Not while a seek into another recording
    // waits (the engine asks for no exact frame then): that seek is served first.
    void RequestFrame(int frame);
    // A seek waiting for the reader to finish (QueuedSeek::Kind::KeyFrame) becomes exact,
    // to land before a step; true when there was one, with `quiet` telling whether it was
    // a play request's start frame (no wait notice up).
    bool MakeQueuedSeekExact(bool& quiet);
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
    bool HasRequest() { return ExactRequest() || m_requestDelta != 0; }
    QueuedSeek* ExactRequest() { return m_stores.QueuedLocked(QueuedSeek::Kind::Exact); }
    // Decoder thread, without the lock: prepares the stepper or follows the pane sizes.
    bool Ready();
    std::array<PictureSize, kChannelCount> PaneSizes() const;

    PlaybackStore& m_stores;
    EngineState& m_state;
    PictureSink& m_sink;
    std::function<void(int)> m_post;

    // Guarded by the store lock.
    int m_requestDelta = 0;  // steps asked for (after the exact frame queued, if any)
    int m_shownFrame = -1;   // the frame the panes show while held
    bool m_stepped = false;  // a step was served since the last resume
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
