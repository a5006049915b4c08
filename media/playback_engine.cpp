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

// Channel-0 frames stored (the frame of the last video sample, plus one).
int32_t StoredFrames(const RecordingStore& store) {
    return store.video.empty() ? 0 : store.video.back().frame + 1;
}

int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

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

PlaybackEngine::PlaybackEngine(QObject* window, TimerTable& timers, PlaybackHost& host,
                               EngineState& state, PictureSink& sink)
    : m_window(window),
      m_timers(timers),
      m_host(host),
      m_state(state),
      m_sampleBuffer(kSampleBufferBytes),
      m_decoder(m_state, sink),
      m_audio(m_state, m_store, m_storeLock),
      m_steps(m_store, m_storeLock, m_storeChanged, m_state, sink,
              [this](int frame) { Post(UM_STEP_SHOWN, frame); }),
      m_random(TimeSeededRandom) {
    m_decoder.setPacketDecodedHook([this](int channel) { Pace(channel); });
}

PlaybackEngine::~PlaybackEngine() {
    Teardown();
}

PlaybackCounters PlaybackEngine::counters() const {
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

void PlaybackEngine::RestartTimer(IdNumber id, int period_ms) {
    m_timers.KillTimer(id);
    m_timers.SetTimer(id, period_ms);
}

// ---------------------------------------------------------------------------------------
// Routing

bool PlaybackEngine::HandleMessage(IdNumber number, intptr_t wParam, intptr_t lParam) {
    switch (static_cast<EngineMessage>(static_cast<int>(number))) {
        case UM_SEEK_RESET: {
            std::lock_guard lock(m_storeLock);
            m_host.SetSeekRange(m_totalFrames);
            m_host.SetSeekPosition(static_cast<int>(wParam));
            return true;
        }
        case UM_SEEK_POS:
            if (!m_host.SeekSliderDragging()) {
                std::lock_guard lock(m_storeLock);
                m_host.SetSeekPosition(static_cast<int>(wParam));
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
            if (m_seekIntoUi) {
                // The decoder thread played out the last recording before it saw the seek
                // into another one (a stop or a new request would have forgotten the seek):
                // the seek plays it by a play request instead of the list's next row.
                PlaySoughtByRequest();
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
            m_host.RecreatePaneRenderers();
            Resume();
            Post(UM_AUDIO_KICK);
            return true;
        case EngineTimer::WaitWorkers:
            m_timers.KillTimer(id);
            if (m_readerExists || m_decoderExists) {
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
        std::lock_guard lock(m_storeLock);
        m_steps.ForgetSteps();
    }
    m_playing = true;
    m_userPaused = false;
    m_state.m_paused = false;
    m_readerRunning = false;
    m_state.m_playbackRunning = false;
    // After the run flag: a decoder thread waiting for the next recording must end as
    // stopped, not as played out.
    DropNext();
    DropSeekInto();
    WakeDecoder();
    m_audio.WakeFeeder();
    m_activeList = list;
    m_currentRow = row;
}

void PlaybackEngine::StartItemTimers() {
    if (m_readerExists || m_decoderExists) {
        m_timers.SetTimer(EngineTimer::WaitWorkers, 100);
    } else {
        m_timers.SetTimer(EngineTimer::StartReader, 500);
    }
}

void PlaybackEngine::JoinFinishedWorkers() {
    // Threads that have cleared their flag are ending or have ended: joining is quick.
    if (!m_readerExists && m_readerThread.joinable()) {
        m_readerThread.join();
    }
    if (!m_decoderExists && m_decoderThread.joinable()) {
        m_decoderThread.join();
    }
    m_audio.JoinFeederIfEnded();
}

void PlaybackEngine::StartReader() {
    JoinFinishedWorkers();
    if (m_readerExists) {
        return;
    }
    ChannelInfo channels;
    bool opened = false;
    bool labels = false;
    int lengthSec = 0;
    std::string title;
    m_frameLimit = kDefaultFrameLimit;

    if (m_activeList == ActiveList::Card) {
        if (!m_host.CardListReady()) {
            EndRefusedRequest();
            return;
        }
        const int index = m_currentRow == 0 ? m_host.FirstRowEntry() : m_currentItem;
        const std::optional<RecordingEntry> entry = m_host.CardEntry(index);
        ClearStore();
        if (entry) {
            opened = m_reader.OpenRecordingForEntry(*entry, m_host.EntryPaths(), channels) == 1;
            lengthSec = entry->durationSec;
            title = std::string("  ") + entry->name;
            m_frameLimit = entry->frameCount;
            labels = true;
        } else {
            m_reader.CloseRecording();
        }
        m_host.StoreEntryChannels(index, channels);
    } else {
        if (!m_host.PcListingComplete()) {
            EndRefusedRequest();
            return;
        }
        ClearStore();
        opened = m_reader.OpenRecordingFile(m_host.PcRowPath(m_currentRow), channels) == 1;
        m_pcChannels = channels;
        lengthSec = m_currentItem;
        title = "  " + m_host.PcRowText(m_currentRow);
        m_frameLimit = m_currentFrameCount;
        labels = true;
    }
    if (!opened) {
        m_reader.CloseRecording();
    }
    if (channels.slot[0] || channels.slot[1] || channels.slot[2] || channels.slot[3]) {
        m_host.ShowChannelPanes(channels);
    }
    m_host.HideMapWindows();

    m_frameRate = m_reader.frameRate;
    m_codecId = m_reader.videoCodecId;
    m_channels = channels;
    m_videoPixels = m_reader.videoPixels;
    m_soundFormat = m_reader.soundFormat;
    m_decoder.setChannelPixels(m_reader.videoPixels);  // no decoder thread runs here
    m_audio.SetFrameRate(m_frameRate);
    if (opened) {
        // The sound plays at the rate its stream declares. The previous recording's sound
        // has ended (its audio thread is joined first, as for a new card).
        if (!m_state.m_playbackRunning) {
            m_audio.JoinFeeder();
        }
        m_audio.OpenForRecording(m_soundFormat.sampleRate);
    }
    if (m_currentRow < 0) {
        return;  // nothing to read
    }
    if (labels) {
        m_totalFrames = m_frameRate * lengthSec;
        Post(UM_SEEK_RESET);
        m_host.SetLengthLabel(LengthLabel(lengthSec));
        m_host.SetTitleLabel(title);
        if (opened) {
            m_host.ShowVideoCodec(m_codecId);
        }
    }
    // A frame count the header could not state (0) stores the default length.
    if (m_frameLimit <= 0) {
        m_frameLimit = kDefaultFrameLimit;
    }
    if (m_startFrame) {
        // The seek searches the complete store: it waits for this reader to finish.
        m_pendingSeek = *m_startFrame;
        m_startFrame.reset();
        m_quietSeek = true;
    }
    m_readerRunning = true;
    m_readerExists = true;
    m_readerThread = std::thread(&PlaybackEngine::ReaderThread, this);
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
    std::lock_guard lock(m_storeLock);
    m_store.Clear();
}

void PlaybackEngine::StartDecoder() {
    JoinFinishedWorkers();
    if (m_decoderExists) {
        return;
    }
    // No decoder thread, so the run flag is clear: the previous recording's audio thread is
    // ending. Wait for it before the flag is set again, or it would take the new flag for its
    // own and never end. Order: stopped, joined, then started afresh.
    m_audio.JoinFeeder();
    {
        // Here rather than in the thread, so that a seek made while the thread sets its
        // decoders up is not undone.
        std::lock_guard lock(m_storeLock);
        m_state.m_videoReadIndex = 0;
        m_store.m_frameCounter = 0;
    }
    m_audio.CloseSoundGate();  // the sound starts with the first picture
    m_audio.ResetFrameBase();
    m_uiRecordingTag = m_recordingTag;
    if (m_pendingSeek && m_quietSeek) {
        m_state.m_paused = true;  // nothing of the recording's start before the seek
    }
    m_state.m_playbackRunning = true;
    m_decoderExists = true;
    m_decoderThread = std::thread(&PlaybackEngine::DecoderThread, this);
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
    if (!m_readerExists) {
        // The length in whole seconds leaves out the last partial second: the slider spans
        // every frame stored (never fewer than the length says).
        int stored = 0;
        {
            std::lock_guard lock(m_storeLock);
            stored = StoredFrames(m_store);
        }
        if (stored > m_totalFrames) {
            m_totalFrames = stored;
            m_host.SetSeekRange(m_totalFrames);
        }
    }
    if (m_pendingSeek && !m_readerExists) {
        const int position = *m_pendingSeek;
        m_pendingSeek.reset();
        if (!m_quietSeek) {
            m_host.CloseWaitNotice();
        }
        m_quietSeek = false;
        SeekNow(position);
    }
    PrepareNext();
}

// ---------------------------------------------------------------------------------------
// A trip's next recording, prepared on the side

void PlaybackEngine::PrepareNext() {
    // Once the recording playing is stored complete: at most it and the next are held.
    if (m_next || !m_playing || m_activeList != ActiveList::Card || m_readerRunning ||
        m_readerExists || !m_state.m_playbackRunning || m_frameRate <= 0) {
        return;
    }
    const std::optional<PlaybackHost::NextInTrip> next = m_host.NextTripRecording();
    if (next) {
        PrepareRecording(next->row, next->entry, false);
    }
}

bool PlaybackEngine::PrepareRecording(int row, int entryIndex, bool sought) {
    const std::optional<RecordingEntry> entry = m_host.CardEntry(entryIndex);
    if (!entry) {
        return false;
    }
    if (m_nextReaderThread.joinable()) {
        m_nextReaderThread.join();  // an earlier preparation's reader, ended
    }
    // Playing goes on into it only when its streams are laid out as the current one's
    // (channels, codec, picture sizes, frame rate, sound); otherwise, or when it cannot be
    // opened, the list's next row plays after the end as for any recording.
    ChannelInfo channels;
    const bool opened =
        m_nextReader.OpenRecordingForEntry(*entry, m_host.EntryPaths(), channels) == 1;
    const bool sameLayout =
        opened &&
        std::equal(std::begin(channels.slot), std::end(channels.slot),
                   std::begin(m_channels.slot)) &&
        m_nextReader.videoCodecId == m_codecId && m_nextReader.frameRate == m_frameRate &&
        m_nextReader.videoPixels == m_videoPixels && m_nextReader.soundFormat == m_soundFormat;
    if (!sameLayout) {
        m_nextReader.CloseRecording();
        return false;
    }
    NextRecording prepared;
    prepared.row = row;
    prepared.entry = entryIndex;
    prepared.lengthSec = entry->durationSec;
    prepared.frameLimit = entry->frameCount > 0 ? entry->frameCount : kDefaultFrameLimit;
    prepared.title = std::string("  ") + entry->name;
    prepared.channels = channels;
    prepared.serial = ++m_nextSerials;
    m_next = prepared;
    {
        std::lock_guard lock(m_storeLock);
        m_nextStore.Clear();
        m_nextState = NextState::Reading;
        m_nextSerial = prepared.serial;
        if (sought && m_seekInto) {
            // Before the side reader starts: its first samples wake the waiting decoder
            // thread, which takes the recording as soon as the key sample sought is in.
            m_seekInto->serial = prepared.serial;
        }
    }
    m_nextFrameLimit = prepared.frameLimit;
    if (m_nextSampleBuffer.empty()) {
        m_nextSampleBuffer.resize(kSampleBufferBytes);
    }
    m_nextReaderRunning = true;
    m_nextReaderThread = std::thread(&PlaybackEngine::NextReaderThread, this);
    return true;
}

void PlaybackEngine::DropNext() {
    m_nextReaderRunning = false;
    if (m_nextReaderThread.joinable()) {
        m_nextReaderThread.join();  // it stops at its next sample
    }
    {
        std::lock_guard lock(m_storeLock);
        if (m_nextState != NextState::None) {
            m_audio.ChainNextLocked(nullptr, 0);
        }
        m_nextState = NextState::None;
        m_nextStore.Clear();
    }
    m_next.reset();
    // No switch comes any more: whatever the store holds is the window's to follow.
    m_uiRecordingTag = m_recordingTag;
}

void PlaybackEngine::NextReaderThread() {
    try {
        ForEachSample(m_nextReader, m_nextSampleBuffer, [this](const Sample& sample) {
            bool wake = false;
            {
                // Into the store that holds its recording: the store itself once a seek took
                // it while it was read (the decoder thread then waits for its samples as
                // for the reader's).
                std::lock_guard lock(m_storeLock);
                (m_nextTaken ? m_store : m_nextStore).Append(sample, m_nextFrameLimit);
                wake = m_nextTaken || m_seekInto.has_value();
            }
            if (wake) {
                m_storeChanged.notify_all();
            }
            return m_nextReaderRunning.load();
        });
    } catch (const std::exception&) {
        // Out of memory: the recording is not prepared (or, taken, read no further).
        m_nextReaderRunning = false;
    }
    m_nextReader.CloseRecording();
    bool taken = false;
    {
        // Complete: the decoder thread may go on into it, its sound follows the current's.
        std::lock_guard lock(m_storeLock);
        if (m_nextTaken) {
            // The store is complete as a reader's would be at its end.
            m_nextTaken = false;
            m_readerExists = false;
            taken = true;
        } else if (m_nextState == NextState::Reading) {
            if (m_nextReaderRunning && !m_nextStore.video.empty()) {
                m_nextState = NextState::Ready;
                m_audio.ChainNextLocked(&m_nextStore, StoredFrames(m_store));
            } else {
                m_nextState = NextState::None;
            }
        }
    }
    m_storeChanged.notify_all();
    m_audio.WakeFeeder();  // a feeder that ran out of sound goes on
    if (taken) {
        Post(UM_READER_NOTE);  // the trip's next recording may be prepared now
    }
}

bool PlaybackEngine::TakeNextRecording(bool& wait, bool whileRead) {
    wait = m_nextState == NextState::Reading;
    if (m_nextState != NextState::Ready && !(whileRead && wait)) {
        return false;
    }
    if (wait) {
        // Taken while the side reader still reads it: the reader goes on into the store.
        m_nextTaken = true;
        m_readerExists = true;
        wait = false;
        ++m_takenWhileRead;
    }
    // The next recording takes the store's place; the recording left goes. The decoders
    // go on with the same seek serial: the next file starts with key samples, and its
    // frames count on from the last one played.
    const int32_t frames = StoredFrames(m_store);
    const auto chunks = static_cast<int32_t>(m_store.pcm.size());
    const int32_t audioIndex = m_store.m_audioReadIndex;
    std::swap(m_store, m_nextStore);
    m_nextStore.Clear();
    m_nextState = NextState::None;
    m_store.m_frameCounter = 0;
    m_store.m_audioReadIndex = std::max(audioIndex - chunks, 0);
    m_state.m_videoReadIndex = 0;
    m_audio.NextRecordingLocked(chunks);
    m_steps.ForgetSteps();
    m_previousFrameBase = m_frameBase;
    m_previousRecordingTag = m_recordingTag;
    m_frameBase += frames;
    m_switchedSerial = m_nextSerial;
    ++m_recordingTag;
    return true;
}

void PlaybackEngine::AfterRecordingSwitch() {
    ++m_recordingsJoined;
    m_steps.ChangeRecording();
    // Before the first report of the new recording: the window follows it, the graphs
    // start again.
    Post(UM_NEXT_RECORDING, static_cast<intptr_t>(m_switchedSerial), m_recordingTag.load());
    Post(UM_GRAPH_REFRESH);
}

void PlaybackEngine::OnNextRecording(uint32_t serial, intptr_t tag) {
    if (!m_next || m_next->serial != serial) {
        return;  // dropped since: a stop or a new recording
    }
    if (!m_readerExists && m_nextReaderThread.joinable()) {
        // It ended with the store complete (a recording a seek took while it was read is
        // read on into the store until UM_READER_NOTE).
        m_nextReaderThread.join();
    }
    const NextRecording next = *m_next;
    m_next.reset();
    // As a play request of the list's next row would, without stopping anything.
    m_uiRecordingTag = tag;
    m_currentRow = next.row;
    SetCurrentItem(next.entry);
    m_frameLimit = next.frameLimit;
    m_totalFrames = m_frameRate * next.lengthSec;
    if (!m_readerExists) {
        // Stored complete: its last partial second is on the slider too.
        std::lock_guard lock(m_storeLock);
        m_totalFrames = std::max(m_totalFrames, StoredFrames(m_store));
    }
    m_host.StoreEntryChannels(next.entry, next.channels);
    m_host.FollowNextRecording(next.row, next.entry);
    // After a seek into it the slider starts where the seek went.
    int position = 0;
    if (m_seekIntoUi && m_seekIntoUi->serial == serial) {
        position = m_seekIntoUi->frame;
        m_seekIntoUi.reset();
    }
    Post(UM_SEEK_RESET, position);
    m_host.SetLengthLabel(LengthLabel(next.lengthSec));
    m_host.SetTitleLabel(next.title);
    m_host.ShowVideoCodec(m_codecId);
    PrepareNext();  // the one after it
}

// ---------------------------------------------------------------------------------------
// A seek into another recording of the trip, without a stop

bool PlaybackEngine::SeekIntoRecording(int row, int entry, int frame) {
    if (!m_playing || m_userPaused || m_activeList != ActiveList::Card || !m_decoderExists ||
        !m_state.m_playbackRunning || m_frameRate <= 0) {
        return false;
    }
    frame = std::max(frame, 0);
    if (m_seekIntoUi && m_seekIntoUi->entry == entry) {
        // Another position in the recording already sought into: the latest wins.
        std::lock_guard lock(m_storeLock);
        if (m_seekInto && !m_seekInto->failed) {
            *m_seekInto = SeekInto{m_seekInto->serial, frame};
            m_seekIntoUi->frame = frame;
            return true;
        }
        return false;  // taken since (the window has not followed yet) or failed
    }
    const bool prepared = m_next && m_next->entry == entry;
    {
        std::lock_guard lock(m_storeLock);
        if (m_recordingTag != m_uiRecordingTag) {
            // Playing went on into the next recording, which the window has not followed yet.
            return false;
        }
        // Held from here: nothing of the recording left is shown or sounds any more, and
        // the decoder thread waits for the recording sought (when it is not prepared yet,
        // PrepareRecording sets the preparation's serial before its reader starts).
        m_seekInto = SeekInto{prepared ? m_next->serial : 0, frame};
        m_state.m_paused = true;
        m_steps.ForgetSteps();
        ++m_seekSerial;  // what the decoders hold is stale
    }
    m_storeChanged.notify_all();
    m_audio.DropQueued();
    // The recording left is read no further; the store changes hands once its reader ended.
    m_readerRunning = false;
    if (m_pendingSeek) {
        // A seek waiting for that reader goes with it.
        m_pendingSeek.reset();
        if (!m_quietSeek) {
            m_host.CloseWaitNotice();
        }
        m_quietSeek = false;
    }
    if (!prepared) {
        DropNext();
        if (!PrepareRecording(row, entry, true)) {
            return false;  // the play request stops the held thread
        }
    }
    m_seekIntoUi = SeekIntoRequest{row, entry, frame, m_next->serial};
    m_host.ClearGraphPanel();
    RestartTimer(EngineTimer::Resume, 100);
    return true;
}

PlaybackEngine::SeekIntoStep PlaybackEngine::TakeSeekIntoLocked(uint32_t& failed) {
    if (!m_seekInto) {
        return SeekIntoStep::None;
    }
    if (m_seekInto->failed || m_seekInto->serial == 0 || m_seekInto->serial != m_nextSerial ||
        m_readerExists) {
        return SeekIntoStep::Wait;
    }
    if (m_nextState == NextState::Reading && !SoughtKeyStored(*m_seekInto)) {
        return SeekIntoStep::Wait;  // taken once its key sample is stored
    }
    if (m_nextState == NextState::None) {
        m_seekInto->failed = true;
        failed = m_seekInto->serial;
        return SeekIntoStep::Failed;
    }
    // As at the end of a recording, then the seek: the sound's frames and the decoders' count
    // on from the recording left, whose store goes.
    const int frame = m_seekInto->frame;
    m_seekInto.reset();
    m_audio.ChainNextLocked(&m_nextStore, StoredFrames(m_store));
    bool wait = false;
    TakeNextRecording(wait, true);
    VideoPosition video{m_state.m_videoReadIndex, m_seekSerial};
    SeekToFrame(m_store, video, frame);
    m_state.m_videoReadIndex = video.readIndex;
    m_seekSerial = video.serial;
    return SeekIntoStep::Switched;
}

bool PlaybackEngine::ServeSeekInto(std::unique_lock<std::mutex>& lock, bool& switched) {
    if (!m_seekInto || !m_state.m_playbackRunning) {
        return false;  // stopped: the caller ends
    }
    uint32_t failed = 0;
    const SeekIntoStep step = TakeSeekIntoLocked(failed);
    if (step == SeekIntoStep::Switched) {
        switched = true;
    } else if (step == SeekIntoStep::Failed) {
        lock.unlock();
        Post(UM_SEEK_INTO_FAILED, failed);
    } else {
        m_storeChanged.wait(lock);
    }
    return true;
}

bool PlaybackEngine::SoughtKeyStored(SeekInto& seek) const {
    // As SeekToFrame looks for it, from where the last look ended.
    const auto count = static_cast<int32_t>(m_nextStore.video.size());
    for (; seek.scanned < count; ++seek.scanned) {
        const VideoSampleStore& sample = m_nextStore.video[seek.scanned];
        if (sample.channel != 0) {
            continue;
        }
        if (seek.counted + 1 >= seek.frame && sample.key) {
            return true;
        }
        ++seek.counted;
    }
    return false;
}

void PlaybackEngine::OnSeekIntoFailed(uint32_t serial) {
    if (m_seekIntoUi && m_seekIntoUi->serial == serial) {
        PlaySoughtByRequest();
    }  // else stopped or sought elsewhere since
}

void PlaybackEngine::PlaySoughtByRequest() {
    const SeekIntoRequest request = *m_seekIntoUi;
    m_seekIntoUi.reset();
    PlayEntryFrom(request.row, request.entry, request.frame);
}

void PlaybackEngine::DropSeekInto() {
    {
        std::lock_guard lock(m_storeLock);
        m_seekInto.reset();
    }
    m_seekIntoUi.reset();
}

// ---------------------------------------------------------------------------------------
// Worker threads

void PlaybackEngine::ReaderThread() {
    Post(UM_START_DECODER);
    try {
        if (m_readerRunning) {
            ForEachSample(m_reader, m_sampleBuffer, [this](const Sample& sample) {
                bool announce = false;
                {
                    std::lock_guard lock(m_storeLock);
                    announce = m_store.Append(sample, m_frameLimit).firstAudioChunk;
                }
                m_storeChanged.notify_all();
                if (announce) {
                    Post(UM_AUDIO_START);
                }
                return m_readerRunning.load();
            });
        }
    } catch (const std::exception&) {
        // Out of memory for a message: the recording is read no further.
    }
    m_reader.CloseRecording();
    m_readerRunning = false;
    {
        std::lock_guard lock(m_storeLock);
        m_readerExists = false;
    }
    m_storeChanged.notify_all();
    Post(UM_READER_NOTE);
}

void PlaybackEngine::DecoderThread() {
    Post(UM_GRAPH_REFRESH);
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
        ended = PlayVideo();
    } catch (const std::exception&) {
        // Out of memory: playing stops here, as a stop would end it.
    }
    if (ended) {
        m_decoder.FlushVideoDecoders(m_seekSerial);
    }
    m_decoder.ReleaseVideoDecoders();
    m_steps.End();
    m_state.m_playbackRunning = false;
    m_audio.WakeFeeder();  // the audio thread ends at once too
    m_decoderExists = false;
    Post(UM_PLAYBACK_ENDED, ended);
}

int PlaybackEngine::PlayVideo() {
    return m_decoder.hardwareMode() ? PlaySamples() : PlayFrameSets();
}

int PlaybackEngine::PlayFrameSets() {
    FramePresenter presenter(m_decoder, *this);
    presenter.setReport([this](const FrameReport& report) { OnFrameReport(report); });
    std::vector<uint8_t> bytes;       // the samples of the set, back to back
    std::vector<FrameSetSample> set;  // their places in `bytes` until the copy is done
    uint32_t playingSerial = m_seekSerial;
    bool resume = true;
    // Frames a decoder may take in before its first picture (the parser's and the frame
    // threads' delay).
    const int kDecoderFillFrames = 8;
    int framesWithoutPicture = 0;
    // The sound's gate to open with the first picture after a (re)start.
    uint32_t gate = 0;
    bool gatePending = false;
    int64_t presentedAtResume = 0;
    m_soundResync = false;
    const auto openGateOnPicture = [&] {
        if (std::exchange(m_soundResync, false)) {
            // Out of step: the sound starts again with the picture just handled.
            gate = m_soundResyncGate;
            gatePending = true;
            presentedAtResume = presenter.presented() > 0 ? presenter.presented() - 1 : 0;
        }
        if (gatePending && presenter.presented() > presentedAtResume) {
            m_audio.OpenSoundGate(gate, static_cast<double>(presenter.lastPresented()));
            gatePending = false;
        }
    };
    // Catching up with the sound: while set, frame-sets are taken without being decoded (and
    // counted as dropped) until a channel-0 key sample at or after this frame.
    int64_t catchUpTo = -1;
    // Decoding cannot keep up: late pictures are shown until this key frame is due (-1: not
    // so; the presenter's SetShowLate follows it).
    int64_t lateUntil = -1;
    double keyLateFrames = 0;  // how late the last key frame reached that way came
    // What decoding a frame-set (apart from the few after a key frame, whose pictures refer
    // to a key picture still being decoded) and scaling and presenting a frame cost, waits
    // left out (moving averages, in microseconds): whether the decoders can catch up when
    // late, and how long before a frame is due its presenting starts.
    double decode_us = 0;
    double present_us = 0;
    const auto Average = [](double average, double sample) {
        return average <= 0 ? sample : average + (sample - average) / 16;
    };
    int64_t lastKeyTaken = -1;  // the last frame-set taken that starts with a key sample
    // The recording's start: the first picture (and with it the sound) waits until a few
    // frame-sets are decoded, so the decoders' start-up (threads, first key pictures) is not
    // paid for with pictures dropped right after it.
    bool priming = true;
    // The sets decoded during a jump's hold so far until a picture came out, and whether the
    // next one is to be decoded too.
    int holdFills = 0;
    bool fillingHold = false;
    // Gives up what the decoders hold (frames taken up to `frame` and not yet presented or
    // dropped: counted as dropped) and starts them again at the key samples of `to`.
    const auto restartAt = [&](int64_t to, int64_t frame) {
        for (int64_t f = presenter.lastHandled() + 1; f <= frame; ++f) {
            FrameReport lost;
            lost.frame = f;
            lost.shownFrames = m_decoder.ShownFrames();
            OnFrameReport(lost);
        }
        catchUpTo = to;
        m_decoder.RestartAtKeyFrames();
    };
    // The frame the panes show, as the recording in the store counts it (-1: none of it).
    const auto shownInRecording = [&] {
        const int64_t shown = presenter.lastPresented() - m_frameBase;
        return shown >= 0 ? shown : int64_t{-1};
    };
    bool switched = false;  // went on into a trip's next recording
    for (;;) {
        if (std::exchange(switched, false)) {
            AfterRecordingSwitch();
        }
        int32_t telemetry = -1;    // the frame reported for the set's channel-0 sample
        int64_t presentFrom = -1;  // after frame steps: the sets before it are not shown
        int64_t frame = 0;         // counted on across a trip's recordings (m_frameBase)
        int64_t recordingFrame = 0;
        uint32_t serial = 0;
        bool key = false;  // the set starts with a channel-0 key sample
        // Held after a jump (a seek or skip waits for EngineTimer::Resume): the first set of
        // the new position is decoded during the hold and shown as soon as it ends.
        bool decodeAhead = false;
        const bool fill = std::exchange(fillingHold, false);
        {
            std::unique_lock lock(m_storeLock);
            if (ServeSeekInto(lock, switched)) {
                continue;  // held for a seek into another recording, or it took its place
            }
            if (m_state.m_paused && m_state.m_playbackRunning) {
                resume = true;
                decodeAhead = m_seekSerial != playingSerial || fill;
                if (!decodeAhead) {
                    m_steps.ServeWhileHeld(lock, shownInRecording(), [this] {
                        return !m_state.m_paused || !m_state.m_playbackRunning;
                    });
                }
            }
            if (!m_state.m_playbackRunning) {
                return 0;
            }
            const int count = static_cast<int>(m_store.video.size());
            const int first = m_state.m_videoReadIndex;
            if (first >= count) {
                if (!m_readerExists && decodeAhead) {
                    // Nothing to decode ahead: the end comes when the hold ends, as before.
                    m_steps.ServeWhileHeld(lock, shownInRecording(), [this] {
                        return !m_state.m_paused || !m_state.m_playbackRunning;
                    });
                    continue;
                }
                if (!m_readerExists) {
                    // Every stored sample played: on into the trip's next recording when it
                    // is prepared (waiting while it is still read), else the end.
                    bool wait = false;
                    switched = TakeNextRecording(wait);
                    if (!switched && !wait) {
                        break;
                    }
                    if (wait) {
                        m_storeChanged.wait(lock);
                    }
                    continue;
                }
                m_storeChanged.wait(lock);  // caught up with the reader
                continue;
            }
            // The set: from the read position up to the next channel-0 sample. Whether the
            // last stored sample ends it is known only once the next one or the reader's end
            // has come.
            int end = first + 1;
            while (end < count && m_store.video[end].channel != 0) {
                ++end;
            }
            if (end == count && m_readerExists) {
                m_storeChanged.wait(lock);
                continue;
            }
            size_t total = 0;
            for (int i = first; i < end; ++i) {
                total += m_store.video[i].size;
            }
            bytes.resize(total);
            set.clear();
            size_t at = 0;
            for (int i = first; i < end; ++i) {
                const VideoSampleStore& entry = m_store.video[i];
                std::memcpy(bytes.data() + at, entry.data.get(), entry.size);
                set.push_back({entry.channel, entry.frame + m_frameBase, nullptr, at});
                at += entry.size;
            }
            recordingFrame = m_store.video[first].frame;
            frame = recordingFrame + m_frameBase;
            presentFrom = m_steps.PresentFrom(m_seekSerial);
            key = m_store.video[first].channel == 0 && m_store.video[first].key != 0;
            m_state.m_videoReadIndex = end;
            serial = m_seekSerial;
            if (m_store.video[first].channel == 0) {
                telemetry = m_store.m_frameCounter++;
            }
        }
        // Each sample's offset in `bytes` (kept in its size so far) becomes its place.
        for (size_t i = 0; i < set.size(); ++i) {
            const size_t offset = set[i].size;
            const size_t next = i + 1 < set.size() ? set[i + 1].size : bytes.size();
            set[i].data = bytes.data() + offset;
            set[i].size = next - offset;
        }
        if (telemetry >= 0 && recordingFrame >= presentFrom) {
            ++m_framesPlayed;  // the window hears of it when it is presented or dropped
        }
        if (serial != m_seekSerial) {
            continue;  // a jump since the set was taken: it is stale
        }
        if (serial != playingSerial) {
            m_decoder.DropKeptPictures();
            m_lastReportedFrame = -1;  // the position may go back
            playingSerial = serial;
            resume = true;
            catchUpTo = -1;  // the jump starts the decoders afresh anyway
            lateUntil = -1;
            presenter.SetShowLate(false);
            lastKeyTaken = -1;
            priming = false;
            holdFills = 0;
        }
        if (catchUpTo >= 0) {
            if (!key || frame < catchUpTo) {
                FrameReport skipped;
                skipped.frame = frame;
                skipped.shownFrames = m_decoder.ShownFrames();
                OnFrameReport(skipped);
                continue;
            }
            catchUpTo = -1;
        }
        bool decoded = false;
        if (presentFrom >= 0) {
            // Resuming after steps: decoded from the key sample, shown from the frame after
            // the one stepped to.
            m_decoder.DecodeFrameSet(set, serial);
            m_decoder.DropKeptPicturesBefore(presentFrom + m_frameBase);
            decoded = true;
            if (recordingFrame < presentFrom) {
                continue;
            }
        }
        m_playingSerial = serial;
        if (decodeAhead) {
            if (!decoded) {
                m_decoder.DecodeFrameSet(set, serial);
                decoded = true;
            }
            // A decoder gives its first picture after a jump only with the next packet or
            // two: those are decoded during the hold as well.
            if (m_decoder.KeptFrames() == 0 && m_decoder.PicturesExpected() &&
                ++holdFills <= kDecoderFillFrames) {
                std::lock_guard lock(m_storeLock);
                if (m_state.m_paused && m_state.m_playbackRunning && m_seekSerial == serial) {
                    fillingHold = true;
                    continue;
                }
            }
            holdFills = 0;
            std::unique_lock lock(m_storeLock);
            m_steps.ServeWhileHeld(lock, shownInRecording(), [&] {
                return !m_state.m_paused || !m_state.m_playbackRunning || m_seekSerial != serial;
            });
            if (!m_state.m_playbackRunning) {
                return 0;
            }
            if (m_seekSerial != serial) {
                continue;  // another jump: what was decoded is stale
            }
        }
        if (resume) {
            presenter.Resume(m_frameRate, m_state.m_speedExponent);
            lateUntil = -1;
            presenter.SetShowLate(false);
            resume = false;
            gate = m_audio.soundGate();
            gatePending = true;
            presentedAtResume = presenter.presented();
        }
        const int64_t droppedBefore = presenter.dropped();
        const int64_t handled = presenter.presented() + droppedBefore;
        if (key) {
            lastKeyTaken = frame;
        }
        if (!decoded) {
            // What is due already is presented first (scaled side by side on the workers),
            // then the set decodes on the workers while the frames decoded before it are
            // presented as they come due.
            FramePresenter::Step before = FramePresenter::Step::Handled;
            while (!priming && before == FramePresenter::Step::Handled) {
                int64_t unused_us = 0;
                before = presenter.PresentDue(static_cast<int64_t>(present_us) + kPresentLead_us,
                                              unused_us);
            }
            if (before == FramePresenter::Step::Interrupted) {
                resume = true;
                continue;
            }
            {
                std::lock_guard lock(m_storeLock);
                m_frameSetDone = false;
            }
            const int64_t decodeStart_us = NowUs();
            m_decoder.StartFrameSet(set, serial, [this] {
                {
                    std::lock_guard lock(m_storeLock);
                    m_frameSetDone = true;
                    m_frameSetDone_us = NowUs();
                }
                m_storeChanged.notify_all();
            });
            bool cut = false;
            for (;;) {
                int64_t wakeAt_us = 0;
                const FramePresenter::Step step =
                    priming ? FramePresenter::Step::NoFrame
                            : presenter.PresentDue(
                                  static_cast<int64_t>(present_us) + kPresentLead_us, wakeAt_us);
                if (step == FramePresenter::Step::Interrupted) {
                    cut = true;
                    break;
                }
                if (step == FramePresenter::Step::Handled) {
                    continue;
                }
                if (!WaitForFrameSet(step == FramePresenter::Step::NotDue
                                         ? std::optional<int64_t>(wakeAt_us)
                                         : std::nullopt)) {
                    cut = true;  // a hold, a jump or a stop
                    break;
                }
                std::lock_guard lock(m_storeLock);
                if (m_frameSetDone) {
                    break;
                }
            }
            m_decoder.JoinFrameSet();
            if (lastKeyTaken < 0 || frame - lastKeyTaken == 0 ||
                frame - lastKeyTaken > kKeyBurstSets) {
                // Between the key frames' burst: what catching up can count on.
                std::lock_guard lock(m_storeLock);
                decode_us =
                    Average(decode_us, static_cast<double>(m_frameSetDone_us - decodeStart_us));
            }
            if (cut) {
                resume = true;
                continue;
            }
        }
        m_nonRefSkipped = m_decoder.nonReferenceSkipped();
        const double period_us = presenter.clock().period_us();
        // Falling behind: what was handled since `droppedBefore` decides.
        const auto catchUp = [&](int64_t droppedSince) {
            if (lateUntil >= 0) {
                // Showing late pictures up to key frame `lateUntil`.
                if (presenter.lastLateFrames() <= 1) {
                    lateUntil = -1;  // caught up: late pictures are dropped again
                    presenter.SetShowLate(false);
                } else if (presenter.lastHandled() + 1 >= lateUntil) {
                    // The key frame reached: how late it came (its pictures take the longest
                    // to decode), then on to the next one, still late.
                    if (presenter.lastHandled() == lateUntil) {
                        keyLateFrames = presenter.lastLateFrames();
                    }
                    lateUntil = NextKeyFrameAfter(presenter.lastHandled()).value_or(-1);
                    presenter.SetShowLate(lateUntil >= 0);
                } else if (presenter.clock().Estimate(NowUs()) + keyLateFrames >=
                           static_cast<double>(lateUntil)) {
                    // The key frame is due once decoded: what is left before it is given up,
                    // so its interval starts on time.
                    const int64_t key = lateUntil;
                    lateUntil = NextKeyFrameAfter(key).value_or(-1);
                    presenter.SetShowLate(lateUntil >= 0);
                    restartAt(key, frame);
                    return;
                }
            }
            if (presenter.lastOnSound() && presenter.lastLateFrames() * period_us > kCatchUp_us) {
                // The sound plays on whatever the pictures do: a second or more behind it,
                // the decoders start again at the next key frame from where the sound is.
                restartAt(presenter.lastHandled() +
                              static_cast<int64_t>(std::ceil(presenter.lastLateFrames())),
                          frame);
            } else if (presenter.dropped() > droppedSince &&
                       presenter.droppedInRow() >= kGiveUpDrops &&
                       lastKeyTaken <= presenter.lastHandled()) {
                // Several frames in a row too late to be shown (one late frame is caught up
                // with by the frames decoded ahead): when decoding on would not catch up before the
                // next key frame (a machine that cannot decode the recording in real time, every
                // picture a reference picture), the pictures decoded until that key frame is
                // due are shown late rather than thrown away, and what is left of the interval
                // then is given up, so the next one starts on time; so on from interval to
                // interval until a picture comes on time. A machine that decodes a share of
                // the frames in real time shows about that share.
                const std::optional<int64_t> next = NextKeyFrameAfter(presenter.lastHandled());
                if (next && GiveUpKeyInterval(presenter.lastLateFrames(), decode_us / period_us,
                                              *next - presenter.lastHandled())) {
                    lateUntil = *next;
                    presenter.SetShowLate(true);
                }
            }
        };
        if (presenter.presented() + presenter.dropped() > handled) {
            catchUp(droppedBefore);
            if (catchUpTo >= 0) {
                openGateOnPicture();
                continue;
            }
        }
        // Decoding ahead: up to kAheadSets frame-sets are decoded before the oldest of them
        // is due, so a burst of costly pictures (the key frames of four channels) is decoded
        // while the pictures before it are shown, instead of holding them up.
        const int kept = m_decoder.KeptFrames();
        if (kept > 0 || presenter.presented() + presenter.dropped() > handled) {
            framesWithoutPicture = 0;
        } else {
            ++framesWithoutPicture;
        }
        openGateOnPicture();
        const bool ahead = m_decoder.PicturesExpected() && kept < kAheadSets &&
                           framesWithoutPicture <= kDecoderFillFrames && NextFrameSetStored();
        priming = priming && ahead && kept < kPrimeSets;
        if (ahead) {
            continue;
        }
        // Enough in hand: the oldest frame is presented when due.
        int64_t unused_us = 0;
        const int64_t presentStart_us = NowUs();
        const int64_t waitedBefore_us = m_waited_us;
        const int64_t droppedBeforeDue = presenter.dropped();
        const FramePresenter::Step step = presenter.PresentDue(INT64_MAX, unused_us);
        if (step == FramePresenter::Step::Interrupted) {
            resume = true;  // a hold, a jump or a stop cut the wait short
            continue;
        }
        if (step == FramePresenter::Step::Handled) {
            // Scaling and presenting, waits left out.
            present_us = Average(present_us, static_cast<double>(NowUs() - presentStart_us -
                                                                 (m_waited_us - waitedBefore_us)));
            catchUp(droppedBeforeDue);
        }
        const bool handledAny = presenter.presented() + presenter.dropped() > handled;
        openGateOnPicture();
        // No picture for a while (no pane shown, no decoder, a stream that decodes to
        // nothing): the frame still takes its time. A decoder filling up after a start or a
        // jump (a few frames) is not waited for.
        if (handledAny) {
            framesWithoutPicture = 0;
        } else if (!m_decoder.PicturesExpected() || framesWithoutPicture > kDecoderFillFrames) {
            if (gatePending) {
                m_audio.OpenSoundGate(gate, static_cast<double>(frame));
                gatePending = false;
            }
            if (presenter.WaitForFrame(frame)) {
                ReportPosition(frame);  // no picture, but its time has come
            }
        }
    }
    m_decoder.DrainFrameSets(m_seekSerial);
    presenter.PresentReady(true);
    return 1;
}

void PlaybackEngine::ReportPosition(int64_t frame) {
    // The window's position (slider, elapsed time, speed and G-sensor values, the export's
    // marks) follows the frame on screen, not the frame-sets decoded ahead of it; once
    // each, going forward. A frame of the trip's recording before the one in the store
    // (shown after the switch) carries that recording's tag, which the window no longer
    // follows.
    if (frame <= m_lastReportedFrame) {
        return;
    }
    m_lastReportedFrame = frame;
    const bool before = frame < m_frameBase;
    const int64_t recordingFrame = frame - (before ? m_previousFrameBase : m_frameBase);
    if (recordingFrame >= 0) {
        Post(UM_TELEMETRY, static_cast<intptr_t>(recordingFrame),
             before ? m_previousRecordingTag : m_recordingTag.load());
    }
}

void PlaybackEngine::OnFrameReport(const FrameReport& report) {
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

int64_t PlaybackEngine::Now_us() {
    return NowUs();
}

bool PlaybackEngine::WaitUntil(int64_t time_us) {
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::microseconds(time_us));
    const int64_t start_us = NowUs();
    std::unique_lock lock(m_storeLock);
    const bool woken =
        m_storeChanged.wait_until(lock, deadline, [this] { return PlayingInterrupted(); });
    lock.unlock();
    m_waited_us += NowUs() - start_us;
    return !woken;
}

bool PlaybackEngine::WaitForFrameSet(std::optional<int64_t> until_us) {
    const auto woken = [this] { return m_frameSetDone || PlayingInterrupted(); };
    const int64_t start_us = NowUs();
    std::unique_lock lock(m_storeLock);
    if (until_us) {
        const auto deadline =
            std::chrono::steady_clock::time_point(std::chrono::microseconds(*until_us));
        m_storeChanged.wait_until(lock, deadline, woken);
    } else {
        m_storeChanged.wait(lock, woken);
    }
    const bool held = PlayingInterrupted();
    lock.unlock();
    m_waited_us += NowUs() - start_us;
    return !held;
}

bool PlaybackEngine::NextFrameSetStored() {
    std::lock_guard lock(m_storeLock);
    const int count = static_cast<int>(m_store.video.size());
    const int first = m_state.m_videoReadIndex;
    if (first >= count) {
        return false;
    }
    if (!m_readerExists) {
        return true;
    }
    for (int i = first + 1; i < count; ++i) {
        if (m_store.video[i].channel == 0) {
            return true;
        }
    }
    return false;
}

std::optional<int64_t> PlaybackEngine::NextKeyFrameAfter(int64_t frame) {
    std::lock_guard lock(m_storeLock);
    // Looked for among the samples stored ahead of the read position, at most a few seconds'
    // worth (a camera writes a key frame every second or two).
    const int count = static_cast<int>(m_store.video.size());
    const int limit = std::max(m_frameRate, 1) * kKeySearch_s * kChannelCount;
    for (int i = m_state.m_videoReadIndex; i < count && i < m_state.m_videoReadIndex + limit; ++i) {
        const VideoSampleStore& entry = m_store.video[i];
        // Frames count on across a trip's recordings.
        const int64_t at = entry.frame + m_frameBase;
        if (entry.channel == 0 && entry.key != 0 && at > frame) {
            return at;
        }
    }
    return std::nullopt;
}

std::optional<double> PlaybackEngine::SoundFrame(int64_t now_us) {
    if (m_state.m_speedExponent != 0) {
        return std::nullopt;  // sound plays at normal speed only
    }
    return m_audio.PlayedFrame(now_us);
}

void PlaybackEngine::SoundOutOfStep() {
    m_audio.Realign();
    m_soundResyncGate = m_audio.soundGate();
    m_soundResync = true;
}

int PlaybackEngine::PlaySamples() {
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
        int32_t frame = -1;  // channel-0 samples: the frame reported to the telemetry
        {
            std::unique_lock lock(m_storeLock);
            // Held (pause, seek, speed change, layout): serve frame steps until the resume, a
            // jump or a stop.
            m_steps.ServeWhileHeld(lock, m_store.m_frameCounter - 1, [this] {
                return !m_state.m_paused || !m_state.m_playbackRunning;
            });
            if (!m_state.m_playbackRunning) {
                break;
            }
            if (ServeSeekInto(lock, switched)) {
                continue;
            }
            const int index = m_state.m_videoReadIndex;
            if (index >= static_cast<int>(m_store.video.size())) {
                if (!m_readerExists) {
                    bool wait = false;
                    switched = TakeNextRecording(wait);
                    if (!switched && !wait) {
                        ended = 1;
                        break;
                    }
                    if (wait) {
                        m_storeChanged.wait(lock);
                    }
                    continue;
                }
                // Caught up with the reader: wait for the next sample, its end or a stop.
                m_storeChanged.wait(lock);
                continue;
            }
            const VideoSampleStore& entry = m_store.video[index];
            channel = entry.channel;
            size = entry.size;
            if (scratch.size() < size) {
                scratch.resize(size);
            }
            std::memcpy(scratch.data(), entry.data.get(), size);
            m_state.m_videoReadIndex = index + 1;
            serial = m_seekSerial;
            if (channel == 0) {
                frame = m_store.m_frameCounter++;
            }
        }
        if (frame >= 0) {
            Post(UM_TELEMETRY, frame, m_recordingTag.load());
        }
        // A jump made since the sample was taken makes it stale.
        if (size > 0 && serial == m_seekSerial) {
            m_decoder.DecodeSample(channel, scratch.data(), size, serial);
        }
    }
    return ended;
}

void PlaybackEngine::Pace(int channel) {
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
        std::unique_lock lock(m_storeLock);
        m_storeChanged.wait_for(lock, std::chrono::microseconds(delay_us),
                                [this] { return !m_state.m_playbackRunning; });
    }
    m_pacer.Slept(NowUs());
}

// ---------------------------------------------------------------------------------------
// Commands

void PlaybackEngine::PlayPause() {
    m_userPaused = false;
    int row = 0;
    intptr_t data = 0;
    if (!m_host.SelectFirstSelectedRow(row, data)) {
        return;
    }
    if (m_playing) {
        if (m_state.m_paused) {
            Resume();
            Post(UM_AUDIO_KICK);
            m_host.ShowPlayFace(true);
        } else {
            Pause();
        }
        return;
    }
    m_playing = true;
    Resume();
    m_host.ShowPlayFace(true);
    Post(UM_PLAY_ITEM, row, data);
}

void PlaybackEngine::Pause() {
    m_timers.KillTimer(EngineTimer::Resume);  // a seek's hold stays held
    m_state.m_paused = true;
    m_userPaused = true;
    m_audio.Hold();  // the sound stops at once and resumes where it stopped
    m_host.ShowPlayFace(false);
}

void PlaybackEngine::Resume() {
    bool stepped = false;
    {
        // After frame steps playing goes on from the frame after the one shown.
        std::lock_guard lock(m_storeLock);
        if (const std::optional<StepResumePoint> point = m_steps.TakeResumePoint()) {
            VideoPosition video{m_state.m_videoReadIndex, m_seekSerial};
            SeekToKeySample(m_store, video, point->readIndex, point->keyFrame, point->presentFrom);
            m_state.m_videoReadIndex = video.readIndex;
            m_seekSerial = video.serial;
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
    if (!m_playing || !m_decoderExists) {
        return;
    }
    if (!m_userPaused) {
        Pause();
    }
    if (m_pendingSeek) {
        // A seek still waiting for the reader lands exactly, before the step.
        m_steps.RequestFrame(*m_pendingSeek);
        m_pendingSeek.reset();
        m_host.CloseWaitNotice();
    }
    m_steps.RequestStep(delta);
}

void PlaybackEngine::OnStepShown(int frame) {
    // As after a seek: the sensor and text positions follow, the graph is drawn up to them,
    // and the telemetry report moves the slider and the labels.
    {
        std::lock_guard lock(m_storeLock);
        FollowTelemetry(m_store, frame);
    }
    m_host.ClearGraphPanel();
    m_host.RedrawGraph();
    Post(UM_TELEMETRY, frame, m_recordingTag.load());
}

void PlaybackEngine::WakeDecoder() {
    // The decoder thread tests what it waits for under the store lock: taking the lock here
    // means it has either seen the change or is already waiting for this notification.
    { std::lock_guard lock(m_storeLock); }
    m_storeChanged.notify_all();
}

void PlaybackEngine::StopRunFlags() {
    {
        std::lock_guard lock(m_storeLock);
        m_steps.ForgetSteps();
    }
    m_state.m_paused = false;
    m_state.m_playbackRunning = false;
    m_readerRunning = false;
    DropNext();  // after the run flag, as in ResetForNewItem
    DropSeekInto();
    WakeDecoder();
    m_audio.WakeFeeder();
}

void PlaybackEngine::Stop() {
    if (m_playing) {
        int row = 0;
        intptr_t data = 0;
        m_host.SelectFirstSelectedRow(row, data);
        StopRunFlags();
        m_host.ShowPlayFace(false);
        m_playing = false;
    }
    if (m_pendingSeek) {
        m_pendingSeek.reset();
        if (!m_quietSeek) {
            m_host.CloseWaitNotice();
        }
    }
    m_startFrame.reset();
    m_quietSeek = false;
    m_host.HideAllPanes();
    m_host.SetSeekPosition(0);
    m_host.ClearGraphPanel();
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
    if (m_seekIntoUi) {
        return;  // the store is about to change hands
    }
    if (ExactSeeks()) {
        // Paused: exactly n seconds from the frame shown.
        int shown = m_steps.ShownFrame();
        if (shown < 0) {
            std::lock_guard lock(m_storeLock);
            shown = std::max(m_store.m_frameCounter - 1, 0);
        }
        m_steps.RequestFrame(std::max(shown + (forward ? n : -n) * m_frameRate, 0));
        return;
    }
    Reposition([&](VideoPosition& video) { SkipKeyFrames(m_store, video, forward, n); });
    if (m_userPaused) {
        RefreshPlayButton();
    }
}

void PlaybackEngine::SeekSlider(int position) {
    if (m_playing && (m_recordingTag != m_uiRecordingTag || m_seekIntoUi)) {
        // Playing has just gone on into another recording of the trip (its next, or one a
        // seek went into), which the window has not followed yet: the position is one of
        // the recording left.
        PlayEntryFrom(m_currentRow, m_currentItem, position);
        return;
    }
    if (ExactSeeks()) {
        // Paused: exactly the frame of the slider's position, from what is stored so far.
        m_steps.RequestFrame(position);
        return;
    }
    if (m_userPaused) {
        m_userPaused = false;
        m_host.ShowPlayFace(true);
    }
    if (m_readerRunning || m_readerExists) {
        // The seek searches the complete store: it waits for the reader to finish, with a
        // notice up, while the window keeps running. The latest position wins.
        if (!m_pendingSeek) {
            m_host.ShowWaitNotice();
        }
        m_pendingSeek = position;
        return;
    }
    SeekNow(position);
}

void PlaybackEngine::PlayEntryFrom(int row, int entry, int frame) {
    if (m_pendingSeek) {
        // A seek waiting in the recording being left goes with it.
        m_pendingSeek.reset();
        if (!m_quietSeek) {
            m_host.CloseWaitNotice();
        }
        m_quietSeek = false;
    }
    m_activeList = ActiveList::Card;
    m_startFrame = std::max(frame, 0);
    SetCurrentItem(entry);
    Post(UM_PLAY_ITEM, row, entry);
}

void PlaybackEngine::SeekNow(int position) {
    Reposition([&](VideoPosition& video) { SeekToFrame(m_store, video, position); });
}

void PlaybackEngine::Reposition(const std::function<void(VideoPosition&)>& move) {
    m_state.m_paused = true;
    if (m_playing) {
        {
            // A new serial marks everything taken out of the store before the jump as stale;
            // the decoder drops it and starts its channels afresh at the next key samples.
            std::lock_guard lock(m_storeLock);
            // The sound may have run on into a trip's next recording: it follows the jump
            // from the store's last chunk.
            const auto chunks = static_cast<int32_t>(m_store.pcm.size());
            m_store.m_audioReadIndex = std::min(m_store.m_audioReadIndex, std::max(chunks - 1, 0));
            VideoPosition video{m_state.m_videoReadIndex, m_seekSerial};
            move(video);
            m_steps.ForgetSteps();
            m_state.m_videoReadIndex = video.readIndex;
            m_seekSerial = video.serial;
        }
        m_storeChanged.notify_all();
        m_audio.DropQueued();  // the sound of the old position stops at once
        if (m_state.m_speedExponent == 0) {
            m_audio.FeedAudio();
        }
    }
    m_host.ClearGraphPanel();
    m_host.RedrawGraph();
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
        m_host.SetSpeedLabel(text);
        m_audio.ArmResync();
    } else {
        m_host.SetSpeedLabel("1.0x");
        // The sound resumes with the chunk of the frame the video resumes at.
        std::lock_guard lock(m_storeLock);
        m_audio.SetResyncTarget(m_audio.ResyncTargetFor(m_store.m_frameCounter));
    }
}

void PlaybackEngine::RefreshPlayButton() {
    int row = 0;
    intptr_t data = 0;
    if (!m_host.SelectFirstSelectedRow(row, data)) {
        return;
    }
    m_userPaused = false;
    if (!m_playing) {
        return;
    }
    if (m_state.m_paused) {
        m_host.ShowPlayFace(true);
    } else {
        m_userPaused = true;
        m_host.ShowPlayFace(false);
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
                Post(UM_PLAY_ITEM, 0, m_host.RowData(ActiveList::Card, 0));
                m_timers.SetTimer(EngineTimer::ExerciseSpeed, 1000);
            }
            break;
        case PlaybackCommand::ExerciseSeek:
            m_exerciseSeek = !m_exerciseSeek;
            if (m_exerciseSeek) {
                Post(UM_PLAY_ITEM, 0, m_host.RowData(ActiveList::Card, 0));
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
            const int entries = m_host.CatalogueEntryCount();
            if (entries > 0) {
                const int row = m_random() % entries;
                Post(UM_PLAY_ITEM, row, m_host.RowData(m_activeList, row));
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
    m_readerRunning = false;
    m_state.m_playbackRunning = false;
    m_state.m_paused = true;
    DropNext();
    DropSeekInto();
    WakeDecoder();
    m_audio.WakeFeeder();
    for (std::thread* t : {&m_readerThread, &m_decoderThread}) {
        if (t->joinable()) {
            t->join();
        }
    }
    m_audio.JoinFeeder();
    m_audio.CloseAudioOutput();
    std::lock_guard lock(m_storeLock);
    m_store.Clear();
}

}  // namespace kestro
