#include "media/step_control.h"

#include <algorithm>

namespace kestro {

StepControl::StepControl(PlaybackStore& stores, EngineState& state, PictureSink& sink,
                         std::function<void(int frame)> post)
    : m_stores(stores),
      m_state(state),
      m_sink(sink),
      m_post(std::move(post)),
      m_source(stores.current, stores.lock) {}

StepControl::~StepControl() = default;

// ---------------------------------------------------------------------------------------
// User-interface thread

void StepControl::RequestStep(int delta) {
    {
        std::lock_guard lock(m_stores.lock);
        m_requestDelta += delta;
    }
    m_stores.changed.notify_all();
}

void StepControl::RequestFrame(int frame) {
    {
        std::lock_guard lock(m_stores.lock);
        if (m_stores.QueuedLocked(QueuedSeek::Kind::Recording)) {
            return;
        }
        m_stores.seek = QueuedSeek::ExactSeek(std::max(frame, 0));
        m_requestDelta = 0;
    }
    m_stores.changed.notify_all();
}

bool StepControl::MakeQueuedSeekExact(bool& quiet) {
    {
        std::lock_guard lock(m_stores.lock);
        QueuedSeek* seek = m_stores.QueuedLocked(QueuedSeek::Kind::KeyFrame);
        if (!seek) {
            return false;
        }
        quiet = seek->quiet;
        *seek = QueuedSeek::ExactSeek(seek->frame);
        m_requestDelta = 0;
    }
    m_stores.changed.notify_all();
    return true;
}

int StepControl::ShownFrame() const {
    std::lock_guard lock(m_stores.lock);
    return m_shownFrame;
}

std::optional<StepResumePoint> StepControl::TakeResumePoint() {
    // The caller holds the store lock.
    m_stores.TakeQueuedLocked(QueuedSeek::Kind::Exact);
    m_requestDelta = 0;
    if (!m_stepped || m_resume.readIndex < 0) {
        m_stepped = false;
        return std::nullopt;
    }
    m_stepped = false;
    return m_resume;
}

void StepControl::ForgetSteps() {
    // The caller holds the store lock.
    m_stores.TakeQueuedLocked(QueuedSeek::Kind::Exact);
    m_requestDelta = 0;
    m_stepped = false;
    m_presentFrom = -1;
}

int StepControl::stepperPosition() const {
    return m_stepperPosition.load();
}

// ---------------------------------------------------------------------------------------
// Decoder thread

void StepControl::Begin(AVCodecID codec) {
    std::lock_guard lock(m_stores.lock);
    m_source.Reset();  // the store was cleared for this recording
    m_codec = codec;
    m_prepared = false;
    m_filling = false;
    m_sizes = {};
    // A seek waiting for the reader (a start frame) stays: it is the new recording's.
    m_stores.TakeQueuedLocked(QueuedSeek::Kind::Exact);
    m_requestDelta = 0;
    m_shownFrame = -1;
    m_stepped = false;
    m_presentFrom = -1;
    m_stepperPosition = -1;
}

void StepControl::End() {
    m_stepper.reset();
    m_prepared = false;
    m_filling = false;
}

void StepControl::ChangeRecording() {
    End();
    std::lock_guard lock(m_stores.lock);
    m_source.Reset();
    m_shownFrame = -1;
    m_stepped = false;
    m_presentFrom = -1;
    m_stepperPosition = -1;
}

std::array<PictureSize, kChannelCount> StepControl::PaneSizes() const {
    // The panes the playing path decodes for (VideoDecoder's rule): the pane shown alone,
    // else every pane with a rectangle and a texture.
    std::array<PictureSize, kChannelCount> sizes{};
    const int selected = m_state.m_selectedChannel.load();
    for (int c = 0; c < kChannelCount; ++c) {
        const int pane = kChannelPane[c];
        if ((selected != -1 && selected != pane) || m_state.paneRect(pane).empty()) {
            continue;
        }
        sizes[c] = m_sink.PaneTextureSize(pane);
    }
    return sizes;
}

bool StepControl::Ready() {
    const std::array<PictureSize, kChannelCount> sizes = PaneSizes();
    const auto same = [&] {
        for (int c = 0; c < kChannelCount; ++c) {
            if (sizes[c].width != m_sizes[c].width || sizes[c].height != m_sizes[c].height) {
                return false;
            }
        }
        return true;
    };
    if (!m_stepper) {
        m_stepper = std::make_unique<FrameStepper>(m_source);
        m_prepared = false;
    }
    if (!m_prepared) {
        // The same software decoders in both decoding modes: a step must show exactly the
        // frame asked for, whatever decodes while playing.
        m_prepared = m_stepper->Prepare(m_codec, sizes) == 0;
        m_sizes = sizes;
        return m_prepared;
    }
    if (!same()) {
        m_stepper->SetPaneSizes(sizes);  // a layout, a pane shown alone
        m_sizes = sizes;
    }
    return true;
}

void StepControl::ServeWhileHeld(std::unique_lock<std::mutex>& lock, int64_t shownFrame,
                                 const std::function<bool()>& released) {
    if (!m_stepped) {
        // A new hold: the cache is filled once a step has shown where it stands.
        m_filling = false;
        if (shownFrame >= 0) {
            m_shownFrame = static_cast<int>(shownFrame);
        }
    }
    while (!released()) {
        if (HasRequest()) {
            // The position to step from: the stepper's while it is the frame shown, else
            // the frame playing showed last.
            const int from = m_shownFrame;
            int target = -1;
            bool exact = false;
            if (const std::optional<QueuedSeek> seek =
                    m_stores.TakeQueuedLocked(QueuedSeek::Kind::Exact)) {
                target = seek->frame;
                exact = true;
            } else {
                const int delta = m_requestDelta > 0 ? 1 : -1;
                m_requestDelta -= delta;
                target = from < 0 ? std::max(delta, 0) : from + delta;
            }
            lock.unlock();
            int shown = -1;
            StepResumePoint resume;
            if (target >= 0 && Ready()) {
                StepStatus status = StepStatus::NotPrepared;
                if (target == m_stepper->position() + 1 && m_stepper->position() >= 0) {
                    status = m_stepper->StepForward();
                } else if (target == m_stepper->position() - 1) {
                    status = m_stepper->StepBack();
                } else {
                    status = m_stepper->ShowFrame(target);
                }
                if (status == StepStatus::AtEnd && exact) {
                    // A seek past what is stored (still loading, or the slider's end):
                    // the last frame stored.
                    const int last = m_source.FrameCount(0) - 1;
                    if (last >= 0) {
                        status = m_stepper->ShowFrame(last);
                    }
                }
                if (status == StepStatus::Ok || status == StepStatus::NoPicture) {
                    m_stepper->Present(m_sink);
                    shown = m_stepper->position();
                    // Playing goes on with the next frame, decoded from the key sample
                    // at or before it.
                    int next = shown + 1;
                    if (next >= m_source.FrameCount(0)) {
                        next = shown;
                    }
                    const int key = m_source.KeyFrameAtOrBefore(0, next);
                    resume.keyFrame = std::max(key, 0);
                    resume.readIndex = m_source.StoreIndexOf(0, resume.keyFrame);
                    resume.presentFrom = shown + 1;
                }
                m_stepperPosition = m_stepper->position();
                m_filling = true;
            }
            lock.lock();
            if (shown >= 0 && !released()) {
                m_shownFrame = shown;
                m_resume = resume;
                m_stepped = true;
                lock.unlock();
                m_post(shown);  // the slider and the telemetry follow
                lock.lock();
            }
            continue;
        }
        if (m_filling && m_stepper && m_prepared) {
            lock.unlock();
            const bool more = m_stepper->FillCache();
            lock.lock();
            m_filling = more;
            continue;
        }
        m_stores.changed.wait(lock);
    }
}

}  // namespace kestro
