#include "media/decoder_loop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "media/engine_messages.h"
#include "media/frame_set_player.h"
#include "media/seek.h"

namespace kestro {

using enum EngineMessage;

namespace {

int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

DecoderLoop::DecoderLoop(PlaybackStore& stores, EngineState& state, VideoDecoder& decoder,
                         AudioOutput& audio, StepControl& steps, QObject* window)
    : m_stores(stores),
      m_state(state),
      m_decoder(decoder),
      m_audio(audio),
      m_steps(steps),
      m_window(window) {
    m_decoder.setPacketDecodedHook([this](int channel) { Pace(channel); });
}

DecoderLoop::~DecoderLoop() {
    Join();
}

void DecoderLoop::Start(int frameRate, AVCodecID codec) {
    m_frameRate = frameRate;
    m_codecId = codec;
    m_state.m_playbackRunning = true;
    m_exists = true;
    m_thread = std::thread(&DecoderLoop::Run, this);
}

void DecoderLoop::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void DecoderLoop::JoinIfEnded() {
    // A thread that has cleared its flag is ending or has ended: joining is quick.
    if (!m_exists) {
        Join();
    }
}

PlaybackCounters DecoderLoop::counters() const {
    PlaybackCounters c;
    c.frames = m_framesPlayed;
    c.recordings = m_recordingsJoined;
    c.takenWhileRead = m_takenWhileRead;
    c.presented = m_presented;
    c.dropped = m_dropped;
    c.nonRefSkipped = m_nonRefSkipped;
    c.avOffset_ms = static_cast<double>(m_avOffset_us.load()) / 1000.0;
    return c;
}

void DecoderLoop::Run() {
    PostEngineMessage(m_window, UM_GRAPH_REFRESH);
    m_frameBase = 0;
    m_previousFrameBase = 0;
    m_previousRecordingTag = m_recordingTag;
    m_lastReportedFrame = -1;
    m_recordingsJoined = 0;
    m_takenWhileRead = 0;
    m_framesPlayed = 0;
    m_presented = 0;
    m_dropped = 0;
    m_nonRefSkipped = 0;
    m_avOffset_us = 0;
    m_pacer.Start(NowUs());
    m_decoder.PrepareVideoDecoders(m_codecId);
    m_steps.Begin(m_codecId);
    int ended = 0;
    try {
        if (m_decoder.hardwareMode()) {
            ended = PlaySamples();
        } else {
            FrameSetPlayer player(*this);
            ended = player.Run();
        }
    } catch (const std::exception&) {
        // Out of memory: playing stops here, as a stop would end it.
    }
    if (ended) {
        m_decoder.FlushVideoDecoders(m_stores.seekSerial);
    }
    m_decoder.ReleaseVideoDecoders();
    m_steps.End();
    m_state.m_playbackRunning = false;
    m_audio.WakeFeeder();  // the audio thread ends at once too
    m_exists = false;
    PostEngineMessage(m_window, UM_PLAYBACK_ENDED, ended);
}

// ---------------------------------------------------------------------------------------
// Going on into another recording

bool DecoderLoop::TakeNextRecording(bool& wait, bool whileRead) {
    PlaybackStore::Left left;
    if (!m_stores.TakeNextLocked(whileRead, wait, left)) {
        return false;
    }
    // The decoders go on with the same seek serial: the next file starts with key samples,
    // and its frames count on from the last one played.
    if (left.takenWhileRead) {
        ++m_takenWhileRead;
    }
    m_stores.readIndex = 0;
    m_audio.NextRecordingLocked(left.chunks);
    m_steps.ForgetSteps();
    m_previousFrameBase = m_frameBase;
    m_previousRecordingTag = m_recordingTag;
    m_frameBase += left.frames;
    m_switchedSerial = m_stores.nextSerial;
    ++m_recordingTag;
    return true;
}

void DecoderLoop::AfterRecordingSwitch() {
    ++m_recordingsJoined;
    m_steps.ChangeRecording();
    // Before the first report of the new recording: the window follows it, the graphs start
    // again.
    PostEngineMessage(m_window, UM_NEXT_RECORDING, static_cast<intptr_t>(m_switchedSerial),
                      m_recordingTag.load());
    PostEngineMessage(m_window, UM_GRAPH_REFRESH);
}

DecoderLoop::SeekIntoStep DecoderLoop::TakeSeekIntoLocked(uint32_t& failed) {
    QueuedSeek* seek = m_stores.QueuedLocked(QueuedSeek::Kind::Recording);
    if (!seek) {
        return SeekIntoStep::None;
    }
    if (seek->failed || seek->serial == 0 || seek->serial != m_stores.nextSerial ||
        m_stores.growing) {
        return SeekIntoStep::Wait;
    }
    if (m_stores.nextState == PlaybackStore::NextState::Reading &&
        !m_stores.SoughtKeyStored(*seek)) {
        return SeekIntoStep::Wait;  // taken once its key sample is stored
    }
    if (m_stores.nextState == PlaybackStore::NextState::None) {
        seek->failed = true;
        failed = seek->serial;
        return SeekIntoStep::Failed;
    }
    // As at the end of a recording, then the seek: the sound's frames and the decoders'
    // count on from the recording left, whose store goes.
    const int frame = seek->frame;
    m_stores.seek.reset();
    m_audio.ChainNextLocked(&m_stores.next, StoredFrames(m_stores.current));
    bool wait = false;
    TakeNextRecording(wait, true);
    VideoPosition video = m_stores.PositionLocked();
    SeekToFrame(m_stores.current, video, frame);
    m_stores.MoveToLocked(video);
    return SeekIntoStep::Switched;
}

bool DecoderLoop::ServeSeekInto(std::unique_lock<std::mutex>& lock, bool& switched) {
    if (!m_stores.QueuedLocked(QueuedSeek::Kind::Recording) || !m_state.m_playbackRunning) {
        return false;  // stopped: the caller ends
    }
    uint32_t failed = 0;
    const SeekIntoStep step = TakeSeekIntoLocked(failed);
    if (step == SeekIntoStep::Switched) {
        switched = true;
    } else if (step == SeekIntoStep::Failed) {
        lock.unlock();
        PostEngineMessage(m_window, UM_SEEK_INTO_FAILED, failed);
    } else {
        m_stores.changed.wait(lock);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The position the window follows

void DecoderLoop::ReportPosition(int64_t frame) {
    // The window's position (slider, elapsed time, speed and G-sensor values, the export's
    // marks) follows the frame on screen, not the frame-sets decoded ahead of it; once each,
    // going forward. A frame of the trip's recording before the one in the store (shown
    // after the switch) carries that recording's tag, which the window no longer follows.
    if (frame <= m_lastReportedFrame) {
        return;
    }
    m_lastReportedFrame = frame;
    const bool before = frame < m_frameBase;
    const int64_t recordingFrame = frame - (before ? m_previousFrameBase : m_frameBase);
    if (recordingFrame >= 0) {
        PostEngineMessage(m_window, UM_TELEMETRY, static_cast<intptr_t>(recordingFrame),
                          before ? m_previousRecordingTag : m_recordingTag.load());
    }
}

void DecoderLoop::OnFrameReport(const FrameReport& report) {
    ReportPosition(report.frame);
    if (report.presented) {
        ++m_presented;
        m_avOffset_us = static_cast<int64_t>(report.offset_ms * 1000);
    } else {
        ++m_dropped;
    }
    if (m_frameReport) {
        m_frameReport(report);
    }
}

// ---------------------------------------------------------------------------------------
// Waiting and looking ahead

int64_t DecoderLoop::Now_us() {
    return NowUs();
}

bool DecoderLoop::WaitUntil(int64_t time_us) {
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::microseconds(time_us));
    const int64_t start_us = NowUs();
    std::unique_lock lock(m_stores.lock);
    const bool woken =
        m_stores.changed.wait_until(lock, deadline, [this] { return PlayingInterrupted(); });
    lock.unlock();
    m_waited_us += NowUs() - start_us;
    return !woken;
}

bool DecoderLoop::WaitForFrameSet(std::optional<int64_t> until_us) {
    const auto woken = [this] { return m_frameSetDone || PlayingInterrupted(); };
    const int64_t start_us = NowUs();
    std::unique_lock lock(m_stores.lock);
    if (until_us) {
        const auto deadline =
            std::chrono::steady_clock::time_point(std::chrono::microseconds(*until_us));
        m_stores.changed.wait_until(lock, deadline, woken);
    } else {
        m_stores.changed.wait(lock, woken);
    }
    const bool held = PlayingInterrupted();
    lock.unlock();
    m_waited_us += NowUs() - start_us;
    return !held;
}

bool DecoderLoop::NextFrameSetStored() {
    std::lock_guard lock(m_stores.lock);
    const RecordingStore& store = m_stores.current;
    const int count = static_cast<int>(store.video.size());
    const int first = m_stores.readIndex;
    if (first >= count) {
        return false;
    }
    if (!m_stores.growing) {
        return true;
    }
    for (int i = first + 1; i < count; ++i) {
        if (store.video[i].channel == 0) {
            return true;
        }
    }
    return false;
}

std::optional<int64_t> DecoderLoop::NextKeyFrameAfter(int64_t frame) {
    std::lock_guard lock(m_stores.lock);
    // Looked for among the samples stored ahead of the read position, at most a few seconds'
    // worth (a camera writes a key frame every second or two).
    const RecordingStore& store = m_stores.current;
    const int count = static_cast<int>(store.video.size());
    const int from = m_stores.readIndex;
    const int limit = std::max(m_frameRate, 1) * kKeySearch_s * kChannelCount;
    for (int i = from; i < count && i < from + limit; ++i) {
        const VideoSampleStore& entry = store.video[i];
        // Frames count on across a trip's recordings.
        const int64_t at = entry.frame + m_frameBase;
        if (entry.channel == 0 && entry.key != 0 && at > frame) {
            return at;
        }
    }
    return std::nullopt;
}

std::optional<double> DecoderLoop::SoundFrame(int64_t now_us) {
    if (m_state.m_speedExponent != 0) {
        return std::nullopt;  // sound plays at normal speed only
    }
    return m_audio.PlayedFrame(now_us);
}

void DecoderLoop::SoundOutOfStep() {
    m_audio.Realign();
    m_soundResyncGate = m_audio.soundGate();
    m_soundResync = true;
}

// ---------------------------------------------------------------------------------------
// Hardware decoding

int DecoderLoop::PlaySamples() {
    m_audio.OpenSoundGate(m_audio.soundGate(), 0);  // paced as before: the sound starts at once
    std::vector<uint8_t> scratch(kSampleBufferBytes);
    int ended = 0;
    bool switched = false;  // went on into a trip's next recording
    for (;;) {
        if (std::exchange(switched, false)) {
            AfterRecordingSwitch();
        }
        uint8_t channel = 0;
        uint32_t size = 0;
        uint32_t serial = 0;
        int32_t readIndex = 0;  // the read position after the sample
        int32_t frame = -1;     // channel-0 samples: the frame reported to the telemetry
        {
            std::unique_lock lock(m_stores.lock);
            RecordingStore& store = m_stores.current;
            // Held (pause, seek, speed change, layout): serve frame steps until the resume, a
            // jump or a stop.
            m_steps.ServeWhileHeld(lock, store.m_frameCounter - 1, [this] {
                return !m_state.m_paused || !m_state.m_playbackRunning;
            });
            if (!m_state.m_playbackRunning) {
                break;
            }
            if (ServeSeekInto(lock, switched)) {
                continue;
            }
            const int index = m_stores.readIndex;
            if (index >= static_cast<int>(m_stores.current.video.size())) {
                if (!m_stores.growing) {
                    bool wait = false;
                    switched = TakeNextRecording(wait);
                    if (!switched && !wait) {
                        ended = 1;
                        break;
                    }
                    if (wait) {
                        m_stores.changed.wait(lock);
                    }
                    continue;
                }
                // Caught up with the reader: wait for the next sample, its end or a stop.
                m_stores.changed.wait(lock);
                continue;
            }
            const VideoSampleStore& entry = m_stores.current.video[index];
            channel = entry.channel;
            size = entry.size;
            if (scratch.size() < size) {
                scratch.resize(size);
            }
            std::memcpy(scratch.data(), entry.data.get(), size);
            readIndex = index + 1;
            m_stores.readIndex = readIndex;
            serial = m_stores.seekSerial;
            if (channel == 0) {
                frame = m_stores.current.m_frameCounter++;
            }
        }
        if (frame >= 0) {
            PostEngineMessage(m_window, UM_TELEMETRY, frame, m_recordingTag.load());
        }
        // A jump made since the sample was taken makes it stale.
        if (size > 0 && serial == m_stores.seekSerial) {
            m_decoder.DecodeSample(channel, scratch.data(), size, serial, readIndex);
        }
    }
    return ended;
}

void DecoderLoop::Pace(int channel) {
    // All panes: channel 0 keeps the time. One pane alone: its channel does, since the
    // others are not decoded (pane p shows channel kChannelPane[p]; the map is its own
    // inverse).
    const int selected = m_state.m_selectedChannel;
    const int paced = (selected >= 0 && selected < kPaneCount) ? kChannelPane[selected] : 0;
    if (channel != paced) {
        return;
    }
    const int64_t delay_us = m_pacer.Delay_us(NowUs(), m_frameRate, m_state.m_speedExponent);
    if (delay_us > 0) {
        std::unique_lock lock(m_stores.lock);
        m_stores.changed.wait_for(lock, std::chrono::microseconds(delay_us),
                                  [this] { return !m_state.m_playbackRunning; });
    }
    m_pacer.Slept(NowUs());
}

}  // namespace kestro
