#include "media/playback_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "media/demux.h"
#include "media/pacing.h"

namespace kestro {

using enum EngineMessage;

namespace {

// The runtime library's generator, seeded with the time in seconds before each use.
int TimeSeededRandom() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return std::rand();
}

}  // namespace

std::string LengthLabel(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "/ %02d:%02d", seconds / 60, seconds % 60);
    return text;
}

PlaybackEngine::PlaybackEngine(QObject* window, TimerTable& timers, PlaybackSource& source,
                               PlaybackView& view, EngineState& state, PictureSink& sink)
    : m_window(window),
      m_timers(timers),
      m_source(source),
      m_view(view),
      m_state(state),
      m_decoder(m_state, sink),
      m_audio(m_state, m_stores.current, m_stores.lock),
      m_steps(m_stores, m_state, sink, [this](int frame) { Post(UM_STEP_SHOWN, frame); }),
      m_loader(StoreLoader::Role::Current, m_stores, m_audio, window),
      m_chain(m_stores, m_audio, window, source),
      m_loop(m_stores, m_state, m_decoder, m_audio, m_steps, window),
      m_random(TimeSeededRandom) {}

PlaybackEngine::~PlaybackEngine() {
    Teardown();
}

PlaybackCounters PlaybackEngine::counters() const {
    return m_loop.counters();
}

void PlaybackEngine::RestartTimer(IdNumber id, int period_ms) {
    m_timers.KillTimer(id);
    m_timers.SetTimer(id, period_ms);
}

// ---------------------------------------------------------------------------------------
// Routing

bool PlaybackEngine::HandleMessage(IdNumber number, intptr_t wParam, intptr_t lParam) {
    switch (static_cast<EngineMessage>(static_cast<int>(number))) {
        case UM_SEEK_RESET: {
            std::lock_guard lock(m_stores.lock);
            m_view.SetSeekRange(m_totalFrames);
            m_view.SetSeekPosition(static_cast<int>(wParam));
            return true;
        }
        case UM_SEEK_POS:
            if (!m_view.SeekSliderDragging()) {
                std::lock_guard lock(m_stores.lock);
                m_view.SetSeekPosition(static_cast<int>(wParam));
            }
            return true;
        case UM_START_READER:
            StartReader();
            return true;
        case UM_START_DECODER:
            StartDecoder();
            return true;
        case UM_READER_NOTE:
            OnReaderEnded();
            return true;
        case UM_PLAYBACK_ENDED:
            if (const std::optional<RecordingChain::SeekRequest> request = m_chain.TakeSeek()) {
                // The decoder thread played out the last recording before it saw the seek
                // into another one (a stop or a new request would have forgotten the seek):
                // the seek plays it by a play request instead of the list's next row.
                PlayEntryFrom(request->row, request->entry, request->frame);
                return true;
            }
            if (wParam != 0) {
                RestartTimer(EngineTimer::PlayNext, 100);
            }
            return true;
        case UM_AUDIO_START:
            m_audio.OnAudioStart();
            return true;
        case UM_AUDIO_KICK:
            m_audio.FeedAudio();
            return true;
        case UM_STEP_SHOWN:
            OnStepShown(static_cast<int>(wParam));
            return true;
        case UM_NEXT_RECORDING:
            OnNextRecording(static_cast<uint32_t>(wParam), lParam);
            return true;
        case UM_SEEK_INTO_FAILED:
            OnSeekIntoFailed(static_cast<uint32_t>(wParam));
            return true;
        case UM_TEST_MODE:
            TestMode(static_cast<int>(wParam));
            return true;
        default:
            return false;
    }
}

bool PlaybackEngine::HandleTimer(IdNumber id) {
    const auto timer = static_cast<EngineTimer>(static_cast<int>(id));
    switch (timer) {
        case EngineTimer::RecreatePanes:
            m_timers.KillTimer(id);
            m_view.RecreatePaneRenderers();
            Resume();
            Post(UM_AUDIO_KICK);
            return true;
        case EngineTimer::WaitWorkers:
            m_timers.KillTimer(id);
            if (m_stores.growing || m_loop.exists()) {
                m_timers.SetTimer(EngineTimer::WaitWorkers, 100);
            } else {
                m_timers.SetTimer(EngineTimer::StartReader, 500);
            }
            return true;
        case EngineTimer::StartReader:
            m_timers.KillTimer(id);
            Post(UM_START_READER);
            return true;
        case EngineTimer::PlayNext:
            m_timers.KillTimer(id);
            Post(UM_PLAY_NEXT);
            return true;
        case EngineTimer::Resume:
            m_timers.KillTimer(id);
            Resume();
            Post(UM_AUDIO_KICK);
            return true;
        case EngineTimer::ExerciseAll:
        case EngineTimer::ExerciseSpeed:
        case EngineTimer::ExerciseSeek:
            ExerciseTick(timer);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------
// Starting and ending a recording

void PlaybackEngine::ResetForNewItem(ActiveList list, int row) {
    {
        std::lock_guard lock(m_stores.lock);
        m_steps.ForgetSteps();
    }
    m_playing = true;
    m_userPaused = false;
    m_state.m_paused = false;
    m_loader.RequestStop();
    m_state.m_playbackRunning = false;
    // After the run flag: a decoder thread waiting for the next recording must end as
    // stopped, not as played out.
    DropNext();
    m_chain.DropSeek();
    DropPendingSeek();  // a seek waiting for the reader of the recording left goes with it
    WakeDecoder();
    m_audio.WakeFeeder();
    m_activeList = list;
    m_currentRow = row;
}

void PlaybackEngine::StartItemTimers() {
    if (m_stores.growing || m_loop.exists()) {
        m_timers.SetTimer(EngineTimer::WaitWorkers, 100);
    } else {
        m_timers.SetTimer(EngineTimer::StartReader, 500);
    }
}

void PlaybackEngine::JoinFinishedWorkers() {
    // Threads that have cleared their flag are ending or have ended: joining is quick.
    if (!m_stores.growing) {
        m_loader.Join();
    }
    m_loop.JoinIfEnded();
    m_audio.JoinFeederIfEnded();
}

void PlaybackEngine::StartReader() {
    JoinFinishedWorkers();
    if (m_stores.growing) {
        return;
    }
    const PlayRequest request{m_activeList, m_currentRow, m_currentEntry, m_fileLengthSec,
                              m_fileFrameCount};
    const std::optional<PlayItem> item = m_source.Resolve(request);
    if (!item) {
        EndRefusedRequest();
        return;
    }
    ClearStore();
    ChannelInfo channels;
    bool opened = false;
    if (item->entry) {
        opened = m_loader.reader().OpenRecordingForEntry(*item->entry, m_source.EntryPaths(),
                                                         channels) == 1;
    } else if (!item->path.empty()) {
        opened = m_loader.reader().OpenRecordingFile(item->path, channels) == 1;
    }
    if (m_activeList == ActiveList::Pc) {
        m_pcChannels = channels;
    }
    m_source.RecordingOpened(*item, channels);
    const bool labels = item->labelled;
    const int lengthSec = item->lengthSec;
    const std::string title = "  " + item->title;
    m_frameLimit = item->frameLimit;
    if (!opened) {
        m_loader.reader().CloseRecording();
    }
    if (channels.slot[0] || channels.slot[1] || channels.slot[2] || channels.slot[3]) {
        m_view.ShowChannelPanes(channels);
    }
    m_view.HideMapWindows();

    m_frameRate = m_loader.reader().frameRate;
    m_codecId = m_loader.reader().videoCodecId;
    m_chain.SetLayout(StreamLayout::Of(m_loader.reader(), channels));
    m_decoder.setChannelPixels(m_loader.reader().videoPixels);  // no decoder thread runs here
    m_audio.SetFrameRate(m_frameRate);
    if (opened) {
        // The sound plays at the rate its stream declares. The previous recording's sound
        // has ended (its audio thread is joined first, as for a new card).
        if (!m_state.m_playbackRunning) {
            m_audio.JoinFeeder();
        }
        m_audio.OpenForRecording(m_chain.layout().sound.sampleRate);
    }
    if (m_currentRow < 0) {
        return;  // nothing to read
    }
    if (labels) {
        m_totalFrames = m_frameRate * lengthSec;
        Post(UM_SEEK_RESET);
        m_view.SetLengthLabel(LengthLabel(lengthSec));
        m_view.SetTitleLabel(title);
        if (opened) {
            m_view.ShowVideoCodec(m_codecId);
        }
    }
    // A frame count the header could not state (0) stores the default length.
    if (m_frameLimit <= 0) {
        m_frameLimit = kDefaultFrameLimit;
    }
    if (m_startFrame) {
        // The seek searches the complete store: it waits for this reader to finish.
        std::lock_guard lock(m_stores.lock);
        m_stores.seek = QueuedSeek::KeyFrameSeek(*m_startFrame, true);
        m_startFrame.reset();
    }
    m_loader.Start(m_frameLimit);
}

void PlaybackEngine::EndRefusedRequest() {
    // As a recording without samples ends: its decoder thread would find nothing and end
    // with 1, and the list moves on to its next row (EngineTimer::PlayNext). A start frame
    // was meant for the recording refused.
    m_startFrame.reset();
    Post(UM_PLAYBACK_ENDED, 1);
}

void PlaybackEngine::ClearStore() {
    // The store grows as the samples arrive, whatever length the recording claims.
    std::lock_guard lock(m_stores.lock);
    m_stores.current.Clear();
}

void PlaybackEngine::StartDecoder() {
    JoinFinishedWorkers();
    if (m_loop.exists()) {
        return;
    }
    // No decoder thread, so the run flag is clear: the previous recording's audio thread is
    // ending. Wait for it before the flag is set again, or it would take the new flag for its
    // own and never end. Order: stopped, joined, then started afresh.
    m_audio.JoinFeeder();
    {
        // Here rather than in the thread, so that a seek made while the thread sets its
        // decoders up is not undone.
        std::lock_guard lock(m_stores.lock);
        m_stores.readIndex = 0;
        m_stores.current.m_frameCounter = 0;
    }
    m_audio.CloseSoundGate();  // the sound starts with the first picture
    m_audio.ResetFrameBase();
    m_uiRecordingTag = m_loop.recordingTag();
    {
        std::lock_guard lock(m_stores.lock);
        const QueuedSeek* seek = m_stores.QueuedLocked(QueuedSeek::Kind::KeyFrame);
        if (seek && seek->quiet) {
            m_state.m_paused = true;  // nothing of the recording's start before the seek
        }
    }
    m_loop.Start(m_frameRate, m_codecId);
    m_audio.StartFeeder();
}

int PlaybackEngine::OpenAudioOutput(bool cardKnown, const std::string& driveRoot) {
    // Stopped (a drive-letter choice stops playback first): the audio thread of the stopped
    // recording is waited for before the device is reopened. Still playing: the device is
    // reopened under the store lock, which the feeder holds while it fills the ring.
    if (!m_state.m_playbackRunning) {
        m_audio.JoinFeeder();
    }
    return m_audio.OpenAudioOutput(cardKnown, driveRoot);
}

void PlaybackEngine::OnReaderEnded() {
    JoinFinishedWorkers();
    if (!m_stores.growing) {
        // The length in whole seconds leaves out the last partial second: the slider spans
        // every frame stored (never fewer than the length says).
        int stored = 0;
        {
            std::lock_guard lock(m_stores.lock);
            stored = StoredFrames(m_stores.current);
        }
        if (stored > m_totalFrames) {
            m_totalFrames = stored;
            m_view.SetSeekRange(m_totalFrames);
        }
    }
    if (!m_stores.growing) {
        if (const std::optional<QueuedSeek> seek = TakePendingSeek()) {
            SeekNow(seek->frame);
        }
    }
    PrepareNext();
}

// ---------------------------------------------------------------------------------------
// A trip's next recording, prepared on the side

void PlaybackEngine::PrepareNext() {
    // Once the recording playing is stored complete: at most it and the next are held.
    if (m_chain.prepared() || !m_playing || m_activeList != ActiveList::Card ||
        m_loader.running() || m_stores.growing || !m_state.m_playbackRunning || m_frameRate <= 0) {
        return;
    }
    const std::optional<PlaybackSource::NextInTrip> next = m_source.NextTripRecording();
    if (next) {
        m_chain.Prepare(next->row, next->entry, false);
    }
}

void PlaybackEngine::DropNext() {
    m_chain.Drop();
    // No switch comes any more: whatever the store holds is the window's to follow.
    m_uiRecordingTag = m_loop.recordingTag();
}

void PlaybackEngine::OnNextRecording(uint32_t serial, intptr_t tag) {
    int position = 0;
    const std::optional<RecordingChain::Prepared> next = m_chain.TakeFollowed(serial, position);
    if (!next) {
        return;  // dropped since: a stop or a new recording
    }
    // As a play request of the list's next row would, without stopping anything.
    m_uiRecordingTag = tag;
    m_currentRow = next->row;
    SetCurrentEntry(next->entry());
    m_frameLimit = next->frameLimit();
    m_totalFrames = m_frameRate * next->item.lengthSec;
    if (!m_stores.growing) {
        // Stored complete: its last partial second is on the slider too.
        std::lock_guard lock(m_stores.lock);
        m_totalFrames = std::max(m_totalFrames, StoredFrames(m_stores.current));
    }
    m_source.RecordingOpened(next->item, next->channels);
    m_source.FollowNextRecording(next->row, next->entry());
    Post(UM_SEEK_RESET, position);  // after a seek into it, where the seek went
    m_view.SetLengthLabel(LengthLabel(next->item.lengthSec));
    m_view.SetTitleLabel("  " + next->item.title);
    m_view.ShowVideoCodec(m_codecId);
    PrepareNext();  // the one after it
}

// ---------------------------------------------------------------------------------------
// A seek into another recording of the trip, without a stop

bool PlaybackEngine::SeekIntoRecording(int row, int entry, int frame) {
    if (!m_playing || m_userPaused || m_activeList != ActiveList::Card || !m_loop.exists() ||
        !m_state.m_playbackRunning || m_frameRate <= 0) {
        return false;
    }
    frame = std::max(frame, 0);
    if (m_chain.seekRequest() && m_chain.seekRequest()->entry == entry) {
        // Another position in the recording already sought into: the latest wins.
        return m_chain.MoveSeek(frame);
    }
    const std::optional<RecordingChain::Prepared>& prepared = m_chain.prepared();
    const uint32_t preparedSerial = prepared && prepared->entry() == entry ? prepared->serial : 0;
    std::optional<QueuedSeek> replaced;
    {
        std::lock_guard lock(m_stores.lock);
        if (m_loop.recordingTag() != m_uiRecordingTag) {
            // Playing went on into the next recording, which the window has not followed yet.
            return false;
        }
        // Held from here: nothing of the recording left is shown or sounds any more, and
        // the decoder thread waits for the recording sought (when it is not prepared yet,
        // its preparation sets the serial before its reader starts).
        // It replaces a seek waiting for the recording left's reader.
        replaced = std::exchange(m_stores.seek, QueuedSeek::RecordingSeek(preparedSerial, frame));
        m_state.m_paused = true;
        m_steps.ForgetSteps();
        ++m_stores.seekSerial;  // what the decoders hold is stale
    }
    m_stores.changed.notify_all();
    m_audio.DropQueued();
    // The recording left is read no further; the store changes hands once its reader ended.
    m_loader.RequestStop();
    CloseNoticeOf(replaced);
    if (!m_chain.StartSeek(row, entry, frame)) {
        return false;  // the play request stops the held thread
    }
    m_view.ClearGraphPanel();
    RestartTimer(EngineTimer::Resume, 100);
    return true;
}

void PlaybackEngine::OnSeekIntoFailed(uint32_t serial) {
    if (const std::optional<RecordingChain::SeekRequest> request = m_chain.TakeSeek(serial)) {
        PlayEntryFrom(request->row, request->entry, request->frame);
    }  // else stopped or sought elsewhere since
}

// ---------------------------------------------------------------------------------------
// Commands

void PlaybackEngine::PlayPause() {
    m_userPaused = false;
    int row = 0;
    intptr_t data = 0;
    if (!m_source.SelectFirstSelectedRow(row, data)) {
        return;
    }
    if (m_playing) {
        if (m_state.m_paused) {
            Resume();
            Post(UM_AUDIO_KICK);
            m_view.ShowPlayFace(true);
        } else {
            Pause();
        }
        return;
    }
    m_playing = true;
    Resume();
    m_view.ShowPlayFace(true);
    Post(UM_PLAY_ITEM, row, data);
}

void PlaybackEngine::Pause() {
    m_timers.KillTimer(EngineTimer::Resume);  // a seek's hold stays held
    m_state.m_paused = true;
    m_userPaused = true;
    m_audio.Hold();  // the sound stops at once and resumes where it stopped
    m_view.ShowPlayFace(false);
}

void PlaybackEngine::Resume() {
    bool stepped = false;
    {
        // After frame steps playing goes on from the frame after the one shown.
        std::lock_guard lock(m_stores.lock);
        if (const std::optional<StepResumePoint> point = m_steps.TakeResumePoint()) {
            VideoPosition video = m_stores.PositionLocked();
            SeekToKeySample(m_stores.current, video, point->readIndex, point->keyFrame,
                            point->presentFrom);
            m_stores.MoveToLocked(video);
            m_steps.SetPresentFrom(video.serial, point->presentFrom);
            stepped = true;
        }
    }
    if (stepped) {
        m_audio.DropQueued();  // the sound held at the pause is not the stepped frame's
    }
    m_state.m_paused = false;
    WakeDecoder();
}

void PlaybackEngine::StepForward() {
    Step(+1);
}

void PlaybackEngine::StepBack() {
    Step(-1);
}

void PlaybackEngine::Step(int delta) {
    if (!m_playing || !m_loop.exists()) {
        return;
    }
    if (!m_userPaused) {
        Pause();
    }
    // A seek still waiting for the reader lands exactly, before the step.
    bool quiet = false;
    if (m_steps.MakeQueuedSeekExact(quiet) && !quiet) {
        m_view.CloseWaitNotice();
    }
    m_steps.RequestStep(delta);
}

void PlaybackEngine::OnStepShown(int frame) {
    // As after a seek: the sensor and text positions follow, the graph is drawn up to them,
    // and the telemetry report moves the slider and the labels.
    {
        std::lock_guard lock(m_stores.lock);
        FollowTelemetry(m_stores.current, frame);
    }
    m_view.ClearGraphPanel();
    m_view.RedrawGraph();
    Post(UM_TELEMETRY, frame, m_loop.recordingTag());
}

void PlaybackEngine::WakeDecoder() {
    // The decoder thread tests what it waits for under the store lock: taking the lock here
    // means it has either seen the change or is already waiting for this notification.
    { std::lock_guard lock(m_stores.lock); }
    m_stores.changed.notify_all();
}

void PlaybackEngine::StopRunFlags() {
    {
        std::lock_guard lock(m_stores.lock);
        m_steps.ForgetSteps();
    }
    m_state.m_paused = false;
    m_state.m_playbackRunning = false;
    m_loader.RequestStop();
    DropNext();  // after the run flag, as in ResetForNewItem
    m_chain.DropSeek();
    WakeDecoder();
    m_audio.WakeFeeder();
}

void PlaybackEngine::Stop() {
    if (m_playing) {
        int row = 0;
        intptr_t data = 0;
        m_source.SelectFirstSelectedRow(row, data);
        StopRunFlags();
        m_view.ShowPlayFace(false);
        m_playing = false;
    }
    DropPendingSeek();
    m_startFrame.reset();
    m_view.HideAllPanes();
    m_view.SetSeekPosition(0);
    m_view.ClearGraphPanel();
}

void PlaybackEngine::Previous() {
    if (!m_playing) {
        return;
    }
    StopRunFlags();
    Post(UM_PLAY_PREV);
}

void PlaybackEngine::Next() {
    if (!m_playing) {
        return;
    }
    StopRunFlags();
    Post(UM_PLAY_NEXT);
}

void PlaybackEngine::Skip(PlaybackCommand command) {
    bool forward = false;
    int n = 0;
    switch (command) {
        case PlaybackCommand::Back10:
            n = 10;
            break;
        case PlaybackCommand::Back5:
            n = 5;
            break;
        case PlaybackCommand::Forward5:
            forward = true;
            n = 5;
            break;
        case PlaybackCommand::Forward10:
            forward = true;
            n = 10;
            break;
        default:
            return;
    }
    if (m_chain.seekRequest()) {
        return;  // the store is about to change hands
    }
    if (ExactSeeks()) {
        // Paused: exactly n seconds from the frame shown.
        int shown = m_steps.ShownFrame();
        if (shown < 0) {
            std::lock_guard lock(m_stores.lock);
            shown = std::max(m_stores.current.m_frameCounter - 1, 0);
        }
        DropPendingSeek();  // replaced by this one
        m_steps.RequestFrame(std::max(shown + (forward ? n : -n) * m_frameRate, 0));
        return;
    }
    Reposition([&](VideoPosition& video) { SkipKeyFrames(m_stores.current, video, forward, n); });
    if (m_userPaused) {
        RefreshPlayButton();
    }
}

void PlaybackEngine::SeekSlider(int position) {
    if (m_playing && (m_loop.recordingTag() != m_uiRecordingTag || m_chain.seekRequest())) {
        // Playing has just gone on into another recording of the trip (its next, or one a
        // seek went into), which the window has not followed yet: the position is one of
        // the recording left.
        PlayEntryFrom(m_currentRow, m_currentEntry, position);
        return;
    }
    if (ExactSeeks()) {
        // Paused: exactly the frame of the slider's position, from what is stored so far.
        DropPendingSeek();  // replaced by this one
        m_steps.RequestFrame(position);
        return;
    }
    if (m_userPaused) {
        m_userPaused = false;
        m_view.ShowPlayFace(true);
    }
    if (m_loader.running() || m_stores.growing) {
        // The seek searches the complete store: it waits for the reader to finish, with a
        // notice up, while the window keeps running. The latest position wins; one that
        // replaces a start frame stays as quiet as it.
        bool waiting = false;
        bool quiet = false;
        {
            std::lock_guard lock(m_stores.lock);
            if (const QueuedSeek* seek = m_stores.QueuedLocked(QueuedSeek::Kind::KeyFrame)) {
                waiting = true;
                quiet = seek->quiet;
            }
            m_stores.seek = QueuedSeek::KeyFrameSeek(position, quiet);
        }
        if (!waiting) {
            m_view.ShowWaitNotice();
        }
        return;
    }
    SeekNow(position);
}

void PlaybackEngine::PlayEntryFrom(int row, int entry, int frame) {
    DropPendingSeek();  // a seek waiting in the recording being left goes with it
    m_activeList = ActiveList::Card;
    m_startFrame = std::max(frame, 0);
    SetCurrentEntry(entry);
    Post(UM_PLAY_ITEM, row, entry);
}

std::optional<QueuedSeek> PlaybackEngine::TakePendingSeek() {
    std::optional<QueuedSeek> seek;
    {
        std::lock_guard lock(m_stores.lock);
        seek = m_stores.TakeQueuedLocked(QueuedSeek::Kind::KeyFrame);
    }
    CloseNoticeOf(seek);
    return seek;
}

void PlaybackEngine::DropPendingSeek() {
    TakePendingSeek();
}

void PlaybackEngine::CloseNoticeOf(const std::optional<QueuedSeek>& seek) {
    if (seek && seek->kind == QueuedSeek::Kind::KeyFrame && !seek->quiet) {
        m_view.CloseWaitNotice();
    }
}

void PlaybackEngine::SeekNow(int position) {
    Reposition([&](VideoPosition& video) { SeekToFrame(m_stores.current, video, position); });
}

void PlaybackEngine::Reposition(const std::function<void(VideoPosition&)>& move) {
    m_state.m_paused = true;
    if (m_playing) {
        {
            // A new serial marks everything taken out of the store before the jump as stale;
            // the decoder drops it and starts its channels afresh at the next key samples.
            std::lock_guard lock(m_stores.lock);
            // The sound may have run on into a trip's next recording: it follows the jump
            // from the store's last chunk.
            const auto chunks = static_cast<int32_t>(m_stores.current.pcm.size());
            m_stores.current.m_audioReadIndex =
                std::min(m_stores.current.m_audioReadIndex, std::max(chunks - 1, 0));
            VideoPosition video = m_stores.PositionLocked();
            move(video);
            m_steps.ForgetSteps();
            m_stores.MoveToLocked(video);
        }
        m_stores.changed.notify_all();
        m_audio.DropQueued();  // the sound of the old position stops at once
        if (m_state.m_speedExponent == 0) {
            m_audio.FeedAudio();
        }
    }
    m_view.ClearGraphPanel();
    m_view.RedrawGraph();
    RestartTimer(EngineTimer::Resume, 100);
}

void PlaybackEngine::Slower() {
    ChangeSpeed(-1);
}

void PlaybackEngine::Faster() {
    ChangeSpeed(+1);
}

void PlaybackEngine::ChangeSpeed(int step) {
    if (!m_playing) {
        return;
    }
    m_state.m_speedExponent = std::clamp(m_state.m_speedExponent + step, -3, 2);
    m_state.m_paused = true;
    m_audio.DropQueued();  // sound plays at normal speed only; back there it follows the video
    UpdateSpeedLabel();
    RestartTimer(EngineTimer::Resume, 100);
    if (m_userPaused) {
        RefreshPlayButton();
    }
}

void PlaybackEngine::UpdateSpeedLabel() {
    const int e = m_state.m_speedExponent;
    if (e != 0) {
        char text[16];
        const double speed = e > 0 ? double(1 << e) : 1.0 / double(1 << -e);
        std::snprintf(text, sizeof text, "%.1fx", speed);
        // Locale-independent: the label is never "0,5x".
        for (char* p = text; *p; ++p) {
            if (*p == ',') {
                *p = '.';
            }
        }
        m_view.SetSpeedLabel(text);
        m_audio.ArmResync();
    } else {
        m_view.SetSpeedLabel("1.0x");
        // The sound resumes with the chunk of the frame the video resumes at.
        std::lock_guard lock(m_stores.lock);
        m_audio.SetResyncTarget(m_audio.ResyncTargetFor(m_stores.current.m_frameCounter));
    }
}

void PlaybackEngine::RefreshPlayButton() {
    int row = 0;
    intptr_t data = 0;
    if (!m_source.SelectFirstSelectedRow(row, data)) {
        return;
    }
    m_userPaused = false;
    if (!m_playing) {
        return;
    }
    if (m_state.m_paused) {
        m_view.ShowPlayFace(true);
    } else {
        m_userPaused = true;
        m_view.ShowPlayFace(false);
    }
}

// ---------------------------------------------------------------------------------------
// Exercise modes

void PlaybackEngine::TestMode(int mode) {
    static constexpr PlaybackCommand kCommands[] = {
        PlaybackCommand::ExerciseAll, PlaybackCommand::ExerciseSpeed, PlaybackCommand::ExerciseSeek,
        PlaybackCommand::ExerciseNone};
    if (mode >= 1 && mode <= 4) {
        ExerciseCommand(kCommands[mode - 1]);
    }
}

void PlaybackEngine::ExerciseCommand(PlaybackCommand command) {
    if (command == PlaybackCommand::ExerciseNone) {
        return;  // Alt+F4: taken, and nothing else
    }
    m_timers.KillTimer(EngineTimer::ExerciseAll);
    m_timers.KillTimer(EngineTimer::ExerciseSpeed);
    m_timers.KillTimer(EngineTimer::ExerciseSeek);
    switch (command) {
        case PlaybackCommand::ExerciseAll:
            m_exerciseAll = !m_exerciseAll;
            if (m_exerciseAll) {
                m_timers.SetTimer(EngineTimer::ExerciseAll, 5000);
                m_timers.SetTimer(EngineTimer::ExerciseSpeed, 1000);
                m_timers.SetTimer(EngineTimer::ExerciseSeek, 1000);
            }
            break;
        case PlaybackCommand::ExerciseSpeed:
            m_exerciseSpeed = !m_exerciseSpeed;
            if (m_exerciseSpeed) {
                Post(UM_PLAY_ITEM, 0, m_source.RowData(ActiveList::Card, 0));
                m_timers.SetTimer(EngineTimer::ExerciseSpeed, 1000);
            }
            break;
        case PlaybackCommand::ExerciseSeek:
            m_exerciseSeek = !m_exerciseSeek;
            if (m_exerciseSeek) {
                Post(UM_PLAY_ITEM, 0, m_source.RowData(ActiveList::Card, 0));
                m_timers.SetTimer(EngineTimer::ExerciseSeek, 1000);
            }
            break;
        default:
            break;
    }
}

void PlaybackEngine::ExerciseTick(EngineTimer id) {
    m_timers.KillTimer(id);
    switch (id) {
        case EngineTimer::ExerciseAll: {
            const int entries = m_source.CatalogueEntryCount();
            if (entries > 0) {
                const int row = m_random() % entries;
                Post(UM_PLAY_ITEM, row, m_source.RowData(m_activeList, row));
            }
            m_timers.SetTimer(id, m_random() % 5000 + 5000);
            break;
        }
        case EngineTimer::ExerciseSpeed:
            if (m_speedRising) {
                Faster();
                if (m_state.m_speedExponent >= 1) {
                    m_speedRising = false;
                }
            } else {
                Slower();
                if (m_state.m_speedExponent <= -1) {
                    m_speedRising = true;
                }
            }
            m_timers.SetTimer(id, m_random() % 2000 + 2001);
            break;
        case EngineTimer::ExerciseSeek: {
            static constexpr PlaybackCommand kSkips[] = {
                PlaybackCommand::Back5, PlaybackCommand::Back5, PlaybackCommand::Forward5,
                PlaybackCommand::Forward10};
            Skip(kSkips[m_random() % 4]);
            m_timers.SetTimer(id, m_random() % 3000 + 2002);
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Shutdown

void PlaybackEngine::Teardown() {
    m_playing = false;
    m_loader.RequestStop();
    m_state.m_playbackRunning = false;
    m_state.m_paused = true;
    DropNext();
    m_chain.DropSeek();
    WakeDecoder();
    m_audio.WakeFeeder();
    m_loader.RequestStop();
    m_loader.Join();
    m_loop.Join();
    m_audio.JoinFeeder();
    m_audio.CloseAudioOutput();
    std::lock_guard lock(m_stores.lock);
    m_stores.current.Clear();
}

}  // namespace kestro
