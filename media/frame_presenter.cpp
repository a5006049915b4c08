/*
 * Decides for each decoded frame whether to wait for it, show it or drop it, by comparing its due
 * time with a clock that follows the sound or wall time. PresentReady and PresentDue ask the
 * source for the next complete frame and pass it to HandleFrame, which takes it out and settles
 * it; WaitForFrame keeps the same timing without a picture. Resume only sets m_rebase, and the
 * next frame handled or waited for uses it up.
 */
#include "media/frame_presenter.h"

namespace kestro {

bool GiveUpKeyInterval(double lateFrames, double workFrames, int64_t framesToKey) {
    if (lateFrames <= 1 || framesToKey <= 0) {
        return false;  // on time, or no key frame ahead to start again at
    }
    // Also guards the division below, whose divisor would be zero or negative.
    if (workFrames >= 1) {
        return true;  // decoding on never catches up
    }
    // Example: 5 frames late at 0.5 work needs 4 / 0.5 = 8 frames to catch up, so a key frame 6
    // ahead wins and one 8 ahead does not.
    return static_cast<double>(framesToKey) < (lateFrames - 1) / (1 - workFrames);
}

void FramePresenter::Resume(int frameRate, int speedExponent) {
    m_clock.SetRate(frameRate, speedExponent, m_time.Now_us());
    m_rebase = true;
    // With no last shown time the next frame counts as blank and is shown however late it is.
    m_lastShownAt_us.reset();
}

void FramePresenter::SetSkipping(bool skip) {
    if (skip != m_skipping) {
        m_skipping = skip;
        m_source.SetSkipNonReference(skip);
    }
}

double FramePresenter::ClockAt(int64_t now, std::optional<double> sound, int64_t frame) {
    const double clockFrame = m_clock.Now(now, sound);
    if (!m_clock.TakeSoundOutOfStep()) {
        return clockFrame;
    }
    m_time.SoundOutOfStep();
    m_clock.RestartWithoutSound(static_cast<double>(frame), now);
    // The clock now stands at this frame, so the caller sees it as neither early nor late.
    return static_cast<double>(frame);
}

bool FramePresenter::WaitForFrame(int64_t frame) {
    const int64_t now = m_time.Now_us();
    const std::optional<double> sound = m_time.SoundFrame(now);
    if (m_rebase && !sound) {
        m_clock.Rebase(static_cast<double>(frame), now);
    }
    // Cleared with sound too: the sound then sets the position and no wall restart is owed.
    m_rebase = false;
    const double clockFrame = ClockAt(now, sound, frame);
    const int64_t due = m_clock.DueTime_us(static_cast<double>(frame), clockFrame, now);
    if (!sound && static_cast<double>(now - due) > static_cast<double>(kWallShift_us)) {
        m_clock.Rebase(static_cast<double>(frame), now);
        return true;
    }
    return due <= now || m_time.WaitUntil(due);
}

bool FramePresenter::PresentReady(bool draining) {
    while (const std::optional<int64_t> next = m_source.NextCompleteFrame(draining)) {
        if (!HandleFrame(*next)) {
            return false;
        }
    }
    return true;
}

FramePresenter::Step FramePresenter::PresentDue(int64_t lead_us, int64_t& wakeAt_us) {
    const std::optional<int64_t> next = m_source.NextCompleteFrame(false);
    if (!next) {
        return Step::NoFrame;
    }
    // While a rebase is pending the clock does not yet fit the coming frame, so the due test is
    // skipped.
    if (!m_rebase) {
        const int64_t now = m_time.Now_us();
        const int64_t due =
            m_clock.DueTime_us(static_cast<double>(*next), m_clock.Estimate(now), now);
        // With a lead of 5000 us, a frame due in 20000 us gives a wake time 15000 us from now.
        if (due - now > lead_us) {
            wakeAt_us = due - lead_us;
            return Step::NotDue;
        }
    }
    return HandleFrame(*next) ? Step::Handled : Step::Interrupted;
}

bool FramePresenter::HandleFrame(int64_t frame) {
    m_source.TakeFrame(frame);
    const int64_t now = m_time.Now_us();
    const std::optional<double> sound = m_time.SoundFrame(now);
    if (m_rebase && !sound) {
        m_clock.Rebase(static_cast<double>(frame), now);
    }
    m_rebase = false;
    double clockFrame = ClockAt(now, sound, frame);
    const double period = m_clock.period_us();
    int64_t due = m_clock.DueTime_us(static_cast<double>(frame), clockFrame, now);
    if (!sound && static_cast<double>(now - due) > static_cast<double>(kWallShift_us)) {
        m_clock.Rebase(static_cast<double>(frame), now);  // hopelessly behind: start afresh
        // Makes the lateness zero, so the frame passes the drop test below and skipping ends.
        due = now;
    }
    const double late = static_cast<double>(now - due);
    m_lastLateFrames = late / period;
    m_lastHandled = frame;
    m_lastOnSound = sound.has_value();
    FrameReport report;
    report.frame = frame;
    report.soundClock = sound.has_value();
    const bool blank = !m_lastShownAt_us || now - *m_lastShownAt_us >= kMaxBlank_us;
    // Skipping starts above three periods late and stops only at zero or less; in between it stays
    // as it was.
    if (late > kBehindPeriods * period) {
        SetSkipping(true);
    }
    const bool showAnyway = m_showLate && !m_source.NextCompleteFrame(false);
    // Dropping leaves m_lastShownAt_us alone, so a run of drops ends once kMaxBlank_us has passed.
    if (late > period && !blank && !showAnyway) {
        m_source.DropTakenFrame();
        ++m_dropped;
        ++m_droppedInRow;
        report.shownFrames = m_source.ShownFrames();
        if (m_report) {
            m_report(report);
        }
        return true;
    }
    if (late <= 0) {
        SetSkipping(false);  // caught up
    }
    // Scaled before the wait, so that only presenting is left when the frame falls due.
    m_source.ScaleTakenFrame();
    if (!m_time.WaitUntil(due)) {
        // A frame cut short is neither counted as dropped nor reported, though m_lastHandled
        // already names it.
        m_source.DropTakenFrame();
        return false;
    }
    m_source.PresentTakenFrame();
    ++m_presented;
    m_droppedInRow = 0;
    m_lastPresented = frame;
    // Measured against the sound's own position while it plays (the clock steered by
    // it smooths it), else against the wall clock.
    const int64_t shownAt = m_time.Now_us();
    m_lastShownAt_us = shownAt;
    const std::optional<double> soundAt = m_time.SoundFrame(shownAt);
    clockFrame = m_clock.Now(shownAt, soundAt);
    report.presented = true;
    report.soundClock = soundAt.has_value();
    // Example: clock at 101.5, frame 101 and a 40000 us period give 20 ms late.
    report.offset_ms =
        ((soundAt ? *soundAt : clockFrame) - static_cast<double>(frame)) * period / 1000.0;
    report.shownFrames = m_source.ShownFrames();
    if (m_report) {
        m_report(report);
    }
    return true;
}

}  // namespace kestro
