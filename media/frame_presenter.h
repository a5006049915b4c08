// Presents the frames the decoders have ready when the playback clock reaches them, and
// drops the ones that come too late, always whole frames: the panes never show pictures of
// different moments.
//
// Rules, with p the frame period at the current speed:
//  - a frame is due when the clock (PlaybackClock: the sound while it plays, else the wall
//    clock) reaches its number; one that is early is waited for;
//  - a frame more than p late is decoded but not presented (dropped), unless the caller
//    says decoding cannot keep up (SetShowLate) and no newer frame is complete yet;
//  - more than kBehindPeriods periods late, the decoders skip non-reference pictures until
//    a frame is on time again;
//  - without sound, a frame more than kWallShift_us late starts the wall clock afresh at it
//    (a decoder that cannot keep up at all, say at 4x, still shows a picture now and then);
//  - a sound reading that would take the clock beyond its leash (PlaybackClock) starts the
//    wall clock afresh at the frame in hand and tells the time's owner (SoundOutOfStep);
//  - a late frame is still presented when no picture was for kMaxBlank_us, and the first
//    one after a resume is, so a machine too busy to decode in real time shows a few
//    pictures a second (and a seek shows where it landed) instead of none.
// The first frame after a resume (start, hold, jump, speed change) starts the wall clock
// afresh at itself. With sound the clock cannot wait for the pictures: the caller reads
// lastLateFrames() and skips ahead to a key frame when the decoders cannot catch up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "media/engine_state.h"
#include "media/playback_clock.h"

namespace kestro {

// The decoded pictures the presenter works on (VideoDecoder's frame-sets in the viewer).
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual std::optional<int64_t> NextCompleteFrame(bool draining) const = 0;
    // Takes the pictures of `frame`; the number of channels that have one.
    virtual int TakeFrame(int64_t frame) = 0;
    virtual void ScaleTakenFrame() = 0;
    virtual void PresentTakenFrame() = 0;
    virtual void DropTakenFrame() = 0;
    virtual void SetSkipNonReference(bool skip) = 0;
    // Frame number each pane shows (-1: none).
    virtual std::array<int64_t, kPaneCount> ShownFrames() const = 0;
};

// The time the presenter lives in.
class PresenterTime {
  public:
    virtual ~PresenterTime() = default;
    virtual int64_t Now_us() = 0;
    // Waits until `time_us`; false when woken first for a hold, a jump or a stop.
    virtual bool WaitUntil(int64_t time_us) = 0;
    // The recording frame the sound device plays now, when sound plays.
    virtual std::optional<double> SoundFrame(int64_t now_us) = 0;
    // The sound went out of step with the pictures (PlaybackClock's leash): what is queued
    // of it is to be dropped, and it starts again with the next picture presented.
    virtual void SoundOutOfStep() {}
};

// What became of one frame.
struct FrameReport {
    int64_t frame = 0;
    bool presented = false;
    bool soundClock = false;  // the clock was the sound's
    // Presented: clock at the presentation minus the frame's due point, in milliseconds
    // (positive: the picture came late).
    double offset_ms = 0;
    std::array<int64_t, kPaneCount> shownFrames{};  // after the frame
};

// Whether the decoders had better give up the rest of a key-frame interval (take its
// frame-sets without decoding them, counted as dropped, and start again at the next key
// frame) than decode on while late. `lateFrames` is how late the last frame came, in frame
// periods; `workFrames` what decoding and scaling one frame-set costs, in frame periods (1 or
// more: the decoders cannot catch up at all); `framesToKey` how many frames on the next
// channel-0 key frame is. Decoding on drops every frame until the lateness is back within
// one period, which takes (lateFrames - 1) / (1 - workFrames) frames; giving up drops the
// frames up to the key frame. Streams without non-reference pictures (most cameras write
// only I and P pictures) have no cheaper way to catch up.
bool GiveUpKeyInterval(double lateFrames, double workFrames, int64_t framesToKey);

class FramePresenter {
  public:
    static constexpr int kBehindPeriods = 3;
    static constexpr int64_t kWallShift_us = 1'000'000;
    static constexpr int64_t kMaxBlank_us = 250'000;

    FramePresenter(FrameSource& source, PresenterTime& time) : m_source(source), m_time(time) {}

    // Playing (re)starts at `frameRate` and speed 2^speedExponent: the next frame starts the
    // wall clock afresh.
    void Resume(int frameRate, int speedExponent);
    // Presents or drops every complete frame of the source (with `draining`, every kept
    // picture). False when a wait was cut short (hold, jump, stop); the frame waited for is
    // dropped.
    bool PresentReady(bool draining);
    // What PresentDue did.
    enum class Step { Handled, NotDue, NoFrame, Interrupted };
    // Handles the next complete frame (presents it when due, or drops it when late) if it
    // is due within `lead_us` from now: Handled, or Interrupted when the wait was cut short
    // (the frame is dropped). Otherwise NotDue with the time it comes within the lead in
    // `wakeAt_us`, or NoFrame.
    Step PresentDue(int64_t lead_us, int64_t& wakeAt_us);
    // Waits until `frame` is due, for a frame that has no picture to show; false when the
    // wait was cut short.
    bool WaitForFrame(int64_t frame);

    // Called for each frame presented or dropped (on the presenting thread).
    void setReport(std::function<void(const FrameReport&)> report) { m_report = std::move(report); }
    // Decoding cannot keep up at all (the caller knows): a late frame is presented all the
    // same when no newer frame is complete, rather than thrown away after it was decoded.
    void SetShowLate(bool show) { m_showLate = show; }
    bool showLate() const { return m_showLate; }

    int64_t presented() const { return m_presented; }
    int64_t lastPresented() const { return m_lastPresented; }
    int64_t dropped() const { return m_dropped; }
    bool skippingNonReference() const { return m_skipping; }
    // How late the last frame presented or dropped was, in frames at the current speed, and
    // whether the clock was the sound's then.
    double lastLateFrames() const { return m_lastLateFrames; }
    int64_t lastHandled() const { return m_lastHandled; }
    // Frames dropped since the last one presented.
    int droppedInRow() const { return m_droppedInRow; }
    bool lastOnSound() const { return m_lastOnSound; }
    const PlaybackClock& clock() const { return m_clock; }

  private:
    void SetSkipping(bool skip);
    // The clock at `now` for `frame` in hand: when the sound went out of step, the clock
    // starts afresh at the frame.
    double ClockAt(int64_t now, std::optional<double> sound, int64_t frame);
    // Presents or drops `frame`, complete in the source; false when the wait was cut short.
    bool HandleFrame(int64_t frame);

    FrameSource& m_source;
    PresenterTime& m_time;
    PlaybackClock m_clock;
    std::function<void(const FrameReport&)> m_report;
    bool m_rebase = true;
    bool m_skipping = false;
    bool m_showLate = false;
    int64_t m_presented = 0;
    int64_t m_dropped = 0;
    int m_droppedInRow = 0;
    int64_t m_lastPresented = -1;
    std::optional<int64_t> m_lastShownAt_us;  // none since the last resume
    double m_lastLateFrames = 0;
    int64_t m_lastHandled = -1;
    bool m_lastOnSound = false;
};

}  // namespace kestro
