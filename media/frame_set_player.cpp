#include "media/frame_set_player.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace kestro {

namespace {

// A moving average of costs in microseconds.
double Average(double average, double sample) {
    return average <= 0 ? sample : average + (sample - average) / 16;
}

}  // namespace

FrameSetPlayer::FrameSetPlayer(DecoderLoop& loop)
    : m_loop(loop),
      m_presenter(loop.m_decoder, static_cast<PresenterTime&>(loop)),
      m_playingSerial(loop.m_stores.seekSerial) {
    m_presenter.setReport([this](const FrameReport& report) { m_loop.OnFrameReport(report); });
}

int FrameSetPlayer::Run() {
    m_loop.m_soundResync = false;
    bool switched = false;  // went on into a trip's next recording
    for (;;) {
        if (std::exchange(switched, false)) {
            m_loop.AfterRecordingSwitch();
        }
        Taken t;
        Flow flow = Take(t, switched);
        if (flow == Flow::Go) {
            flow = Admit(t);
        }
        if (flow == Flow::Go) {
            m_loop.m_playingSerial = t.serial;
            if (t.decodeAhead) {
                flow = DecodeDuringHold(t);
            }
        }
        if (flow == Flow::Stop) {
            return 0;
        }
        if (flow == Flow::End) {
            break;
        }
        if (flow == Flow::Next) {
            continue;
        }
        ResumeClock();
        const int64_t droppedBefore = m_presenter.dropped();
        const int64_t handled = m_presenter.presented() + droppedBefore;
        if (t.key) {
            m_lastKeyTaken = t.frame;
        }
        if (!t.decoded && DecodeWhilePresenting(t) == Flow::Next) {
            continue;
        }
        m_loop.m_nonRefSkipped = m_loop.m_decoder.nonReferenceSkipped();
        if (m_presenter.presented() + m_presenter.dropped() > handled) {
            CatchUp(droppedBefore, t.frame);
            if (m_catchUpTo >= 0) {
                OpenGateOnPicture();
                continue;
            }
        }
        // Decoding ahead: up to kAheadSets frame-sets are decoded before the oldest of them
        // is due, so a burst of costly pictures (the key frames of four channels) is decoded
        // while the pictures before it are shown, instead of holding them up.
        const int kept = m_loop.m_decoder.KeptFrames();
        if (kept > 0 || m_presenter.presented() + m_presenter.dropped() > handled) {
            m_framesWithoutPicture = 0;
        } else {
            ++m_framesWithoutPicture;
        }
        OpenGateOnPicture();
        const bool ahead = m_loop.m_decoder.PicturesExpected() && kept < kAheadSets &&
                           m_framesWithoutPicture <= kDecoderFillFrames &&
                           m_loop.NextFrameSetStored();
        m_priming = m_priming && ahead && kept < kPrimeSets;
        if (ahead) {
            continue;
        }
        PresentOldest(t, handled);
    }
    m_loop.m_decoder.DrainFrameSets(m_loop.m_stores.seekSerial);
    m_presenter.PresentReady(true);
    return 1;
}

FrameSetPlayer::Flow FrameSetPlayer::Take(Taken& t, bool& switched) {
    PlaybackStore& stores = m_loop.m_stores;
    EngineState& state = m_loop.m_state;
    const bool fill = std::exchange(m_fillingHold, false);
    const auto heldOver = [&state] { return !state.m_paused || !state.m_playbackRunning; };
    std::unique_lock lock(stores.lock);
    if (m_loop.ServeSeekInto(lock, switched)) {
        return Flow::Next;  // held for a seek into another recording, or it took its place
    }
    if (state.m_paused && state.m_playbackRunning) {
        m_resume = true;
        t.decodeAhead = stores.seekSerial != m_playingSerial || fill;
        if (!t.decodeAhead) {
            m_loop.m_steps.ServeWhileHeld(lock, ShownInRecording(), heldOver);
        }
    }
    if (!state.m_playbackRunning) {
        return Flow::Stop;
    }
    const RecordingStore& store = stores.current;
    const int count = static_cast<int>(store.video.size());
    const int first = stores.readIndex;
    if (first >= count) {
        if (!stores.growing && t.decodeAhead) {
            // Nothing to decode ahead: the end comes when the hold ends, as before.
            m_loop.m_steps.ServeWhileHeld(lock, ShownInRecording(), heldOver);
            return Flow::Next;
        }
        if (!stores.growing) {
            // Every stored sample played: on into the trip's next recording when it is
            // prepared (waiting while it is still read), else the end.
            bool wait = false;
            switched = m_loop.TakeNextRecording(wait);
            if (!switched && !wait) {
                return Flow::End;
            }
            if (wait) {
                stores.changed.wait(lock);
            }
            return Flow::Next;
        }
        stores.changed.wait(lock);  // caught up with the reader
        return Flow::Next;
    }
    // The set: from the read position up to the next channel-0 sample. Whether the last
    // stored sample ends it is known only once the next one or the reader's end has come.
    int end = first + 1;
    while (end < count && store.video[end].channel != 0) {
        ++end;
    }
    if (end == count && stores.growing) {
        stores.changed.wait(lock);
        return Flow::Next;
    }
    CopySet(store, first, end);
    t.recordingFrame = store.video[first].frame;
    t.frame = t.recordingFrame + m_loop.m_frameBase;
    t.presentFrom = m_loop.m_steps.PresentFrom(stores.seekSerial);
    t.key = store.video[first].channel == 0 && store.video[first].key != 0;
    stores.readIndex = end;
    t.serial = stores.seekSerial;
    if (store.video[first].channel == 0) {
        t.telemetry = stores.current.m_frameCounter++;
    }
    return Flow::Go;
}

void FrameSetPlayer::CopySet(const RecordingStore& store, int first, int end) {
    size_t total = 0;
    for (int i = first; i < end; ++i) {
        total += store.video[i].size;
    }
    m_bytes.resize(total);
    m_set.clear();
    size_t at = 0;
    for (int i = first; i < end; ++i) {
        const VideoSampleStore& entry = store.video[i];
        std::memcpy(m_bytes.data() + at, entry.data.get(), entry.size);
        m_set.push_back(
            {entry.channel, entry.frame + m_loop.m_frameBase, m_bytes.data() + at, entry.size});
        at += entry.size;
    }
}

FrameSetPlayer::Flow FrameSetPlayer::Admit(Taken& t) {
    VideoDecoder& decoder = m_loop.m_decoder;
    if (t.telemetry >= 0 && t.recordingFrame >= t.presentFrom) {
        ++m_loop.m_framesPlayed;  // the window hears of it when it is presented or dropped
    }
    if (t.serial != m_loop.m_stores.seekSerial) {
        return Flow::Next;  // a jump since the set was taken: it is stale
    }
    if (t.serial != m_playingSerial) {
        decoder.DropKeptPictures();
        m_loop.m_lastReportedFrame = -1;  // the position may go back
        m_playingSerial = t.serial;
        m_resume = true;
        m_catchUpTo = -1;  // the jump starts the decoders afresh anyway
        m_lateUntil = -1;
        m_presenter.SetShowLate(false);
        m_lastKeyTaken = -1;
        m_priming = false;
        m_holdFills = 0;
    }
    if (m_catchUpTo >= 0) {
        if (!t.key || t.frame < m_catchUpTo) {
            FrameReport skipped;
            skipped.frame = t.frame;
            skipped.shownFrames = decoder.ShownFrames();
            m_loop.OnFrameReport(skipped);
            return Flow::Next;
        }
        m_catchUpTo = -1;
    }
    if (t.presentFrom >= 0) {
        // Resuming after steps: decoded from the key sample, shown from the frame after the
        // one stepped to.
        decoder.DecodeFrameSet(m_set, t.serial);
        decoder.DropKeptPicturesBefore(t.presentFrom + m_loop.m_frameBase);
        t.decoded = true;
        if (t.recordingFrame < t.presentFrom) {
            return Flow::Next;
        }
    }
    return Flow::Go;
}

FrameSetPlayer::Flow FrameSetPlayer::DecodeDuringHold(Taken& t) {
    VideoDecoder& decoder = m_loop.m_decoder;
    PlaybackStore& stores = m_loop.m_stores;
    EngineState& state = m_loop.m_state;
    if (!t.decoded) {
        decoder.DecodeFrameSet(m_set, t.serial);
        t.decoded = true;
    }
    // A decoder gives its first picture after a jump only with the next packet or two: those
    // are decoded during the hold as well.
    if (decoder.KeptFrames() == 0 && decoder.PicturesExpected() &&
        ++m_holdFills <= kDecoderFillFrames) {
        std::lock_guard lock(stores.lock);
        if (state.m_paused && state.m_playbackRunning && stores.seekSerial == t.serial) {
            m_fillingHold = true;
            return Flow::Next;
        }
    }
    m_holdFills = 0;
    std::unique_lock lock(stores.lock);
    m_loop.m_steps.ServeWhileHeld(lock, ShownInRecording(), [&] {
        return !state.m_paused || !state.m_playbackRunning || stores.seekSerial != t.serial;
    });
    if (!state.m_playbackRunning) {
        return Flow::Stop;
    }
    if (stores.seekSerial != t.serial) {
        return Flow::Next;  // another jump: what was decoded is stale
    }
    return Flow::Go;
}

void FrameSetPlayer::ResumeClock() {
    if (!m_resume) {
        return;
    }
    m_presenter.Resume(m_loop.m_frameRate, m_loop.m_state.m_speedExponent);
    m_lateUntil = -1;
    m_presenter.SetShowLate(false);
    m_resume = false;
    m_gate = m_loop.m_audio.soundGate();
    m_gatePending = true;
    m_presentedAtResume = m_presenter.presented();
}

FrameSetPlayer::Flow FrameSetPlayer::DecodeWhilePresenting(const Taken& t) {
    const auto lead_us = static_cast<int64_t>(m_present_us) + kPresentLead_us;
    // What is due already is presented first (scaled side by side on the workers), then the
    // set decodes on the workers while the frames decoded before it are presented as they
    // come due.
    FramePresenter::Step before = FramePresenter::Step::Handled;
    while (!m_priming && before == FramePresenter::Step::Handled) {
        int64_t unused_us = 0;
        before = m_presenter.PresentDue(lead_us, unused_us);
    }
    if (before == FramePresenter::Step::Interrupted) {
        m_resume = true;
        return Flow::Next;
    }
    PlaybackStore& stores = m_loop.m_stores;
    {
        std::lock_guard lock(stores.lock);
        m_loop.m_frameSetDone = false;
    }
    const int64_t decodeStart_us = m_loop.Now_us();
    m_loop.m_decoder.StartFrameSet(m_set, t.serial, [this, &stores] {
        {
            std::lock_guard lock(stores.lock);
            m_loop.m_frameSetDone = true;
            m_loop.m_frameSetDone_us = m_loop.Now_us();
        }
        stores.changed.notify_all();
    });
    bool cut = false;
    for (;;) {
        int64_t wakeAt_us = 0;
        const FramePresenter::Step step =
            m_priming ? FramePresenter::Step::NoFrame : m_presenter.PresentDue(lead_us, wakeAt_us);
        if (step == FramePresenter::Step::Interrupted) {
            cut = true;
            break;
        }
        if (step == FramePresenter::Step::Handled) {
            continue;
        }
        if (!m_loop.WaitForFrameSet(step == FramePresenter::Step::NotDue
                                        ? std::optional<int64_t>(wakeAt_us)
                                        : std::nullopt)) {
            cut = true;  // a hold, a jump or a stop
            break;
        }
        std::lock_guard lock(stores.lock);
        if (m_loop.m_frameSetDone) {
            break;
        }
    }
    m_loop.m_decoder.JoinFrameSet();
    if (m_lastKeyTaken < 0 || t.frame - m_lastKeyTaken == 0 ||
        t.frame - m_lastKeyTaken > kKeyBurstSets) {
        // Between the key frames' burst: what catching up can count on.
        std::lock_guard lock(stores.lock);
        m_decode_us =
            Average(m_decode_us, static_cast<double>(m_loop.m_frameSetDone_us - decodeStart_us));
    }
    if (cut) {
        m_resume = true;
        return Flow::Next;
    }
    return Flow::Go;
}

void FrameSetPlayer::PresentOldest(const Taken& t, int64_t handled) {
    // Enough in hand: the oldest frame is presented when due.
    int64_t unused_us = 0;
    const int64_t presentStart_us = m_loop.Now_us();
    const int64_t waitedBefore_us = m_loop.m_waited_us;
    const int64_t droppedBeforeDue = m_presenter.dropped();
    const FramePresenter::Step step = m_presenter.PresentDue(INT64_MAX, unused_us);
    if (step == FramePresenter::Step::Interrupted) {
        m_resume = true;  // a hold, a jump or a stop cut the wait short
        return;
    }
    if (step == FramePresenter::Step::Handled) {
        // Scaling and presenting, waits left out.
        m_present_us =
            Average(m_present_us, static_cast<double>(m_loop.Now_us() - presentStart_us -
                                                      (m_loop.m_waited_us - waitedBefore_us)));
        CatchUp(droppedBeforeDue, t.frame);
    }
    const bool handledAny = m_presenter.presented() + m_presenter.dropped() > handled;
    OpenGateOnPicture();
    // No picture for a while (no pane shown, no decoder, a stream that decodes to nothing):
    // the frame still takes its time. A decoder filling up after a start or a jump (a few
    // frames) is not waited for.
    if (handledAny) {
        m_framesWithoutPicture = 0;
    } else if (!m_loop.m_decoder.PicturesExpected() ||
               m_framesWithoutPicture > kDecoderFillFrames) {
        if (m_gatePending) {
            m_loop.m_audio.OpenSoundGate(m_gate, static_cast<double>(t.frame));
            m_gatePending = false;
        }
        if (m_presenter.WaitForFrame(t.frame)) {
            m_loop.ReportPosition(t.frame);  // no picture, but its time has come
        }
    }
}

void FrameSetPlayer::CatchUp(int64_t droppedSince, int64_t frame) {
    const double period_us = m_presenter.clock().period_us();
    if (m_lateUntil >= 0) {
        // Showing late pictures up to key frame `m_lateUntil`.
        if (m_presenter.lastLateFrames() <= 1) {
            m_lateUntil = -1;  // caught up: late pictures are dropped again
            m_presenter.SetShowLate(false);
        } else if (m_presenter.lastHandled() + 1 >= m_lateUntil) {
            // The key frame reached: how late it came (its pictures take the longest to
            // decode), then on to the next one, still late.
            if (m_presenter.lastHandled() == m_lateUntil) {
                m_keyLateFrames = m_presenter.lastLateFrames();
            }
            m_lateUntil = m_loop.NextKeyFrameAfter(m_presenter.lastHandled()).value_or(-1);
            m_presenter.SetShowLate(m_lateUntil >= 0);
        } else if (m_presenter.clock().Estimate(m_loop.Now_us()) + m_keyLateFrames >=
                   static_cast<double>(m_lateUntil)) {
            // The key frame is due once decoded: what is left before it is given up, so its
            // interval starts on time.
            const int64_t key = m_lateUntil;
            m_lateUntil = m_loop.NextKeyFrameAfter(key).value_or(-1);
            m_presenter.SetShowLate(m_lateUntil >= 0);
            RestartAt(key, frame);
            return;
        }
    }
    if (m_presenter.lastOnSound() && m_presenter.lastLateFrames() * period_us > kCatchUp_us) {
        // The sound plays on whatever the pictures do: a second or more behind it, the
        // decoders start again at the next key frame from where the sound is.
        RestartAt(m_presenter.lastHandled() +
                      static_cast<int64_t>(std::ceil(m_presenter.lastLateFrames())),
                  frame);
    } else if (m_presenter.dropped() > droppedSince && m_presenter.droppedInRow() >= kGiveUpDrops &&
               m_lastKeyTaken <= m_presenter.lastHandled()) {
        // Several frames in a row too late to be shown (one late frame is caught up with by
        // the frames decoded ahead): when decoding on would not catch up before the next key
        // frame (a machine that cannot decode the recording in real time, every picture a
        // reference picture), the pictures decoded until that key frame is due are shown late
        // rather than thrown away, and what is left of the interval then is given up, so the
        // next one starts on time; so on from interval to interval until a picture comes on
        // time. A machine that decodes a share of the frames in real time shows about that
        // share.
        const std::optional<int64_t> next = m_loop.NextKeyFrameAfter(m_presenter.lastHandled());
        if (next && GiveUpKeyInterval(m_presenter.lastLateFrames(), m_decode_us / period_us,
                                      *next - m_presenter.lastHandled())) {
            m_lateUntil = *next;
            m_presenter.SetShowLate(true);
        }
    }
}

void FrameSetPlayer::RestartAt(int64_t to, int64_t frame) {
    for (int64_t f = m_presenter.lastHandled() + 1; f <= frame; ++f) {
        FrameReport lost;
        lost.frame = f;
        lost.shownFrames = m_loop.m_decoder.ShownFrames();
        m_loop.OnFrameReport(lost);
    }
    m_catchUpTo = to;
    m_loop.m_decoder.RestartAtKeyFrames();
}

void FrameSetPlayer::OpenGateOnPicture() {
    if (std::exchange(m_loop.m_soundResync, false)) {
        // Out of step: the sound starts again with the picture just handled.
        m_gate = m_loop.m_soundResyncGate;
        m_gatePending = true;
        m_presentedAtResume = m_presenter.presented() > 0 ? m_presenter.presented() - 1 : 0;
    }
    if (m_gatePending && m_presenter.presented() > m_presentedAtResume) {
        m_loop.m_audio.OpenSoundGate(m_gate, static_cast<double>(m_presenter.lastPresented()));
        m_gatePending = false;
    }
}

int64_t FrameSetPlayer::ShownInRecording() const {
    const int64_t shown = m_presenter.lastPresented() - m_loop.m_frameBase;
    return shown >= 0 ? shown : int64_t{-1};
}

}  // namespace kestro
