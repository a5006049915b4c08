#include "media/playback_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "media/demux.h"
#include "media/pacing.h"

namespace kestro {

namespace {

int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string LengthLabel(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "/ %02d:%02d", seconds / 60, seconds % 60);
    return text;
}

// The runtime library's generator, seeded with the time in seconds before each use.
int TimeSeededRandom() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return std::rand();
}

}  // namespace

PlaybackEngine::PlaybackEngine(QObject* window, TimerTable& timers, PlaybackHost& host,
                               EngineState& state, PictureSink& sink)
    : m_window(window),
      m_timers(timers),
      m_host(host),
      m_state(state),
      m_sampleBuffer(kSampleBufferBytes),
      m_decoder(m_state, sink),
      m_audio(m_state, m_store, m_storeLock),
      m_random(TimeSeededRandom) {
    m_decoder.setPacketDecodedHook([this](int channel) { Pace(channel); });
}

PlaybackEngine::~PlaybackEngine() {
    Teardown();
}

void PlaybackEngine::RestartTimer(int id, int period_ms) {
    m_timers.KillTimer(id);
    m_timers.SetTimer(id, period_ms);
}

// ---------------------------------------------------------------------------------------
// Routing

bool PlaybackEngine::HandleMessage(int number, intptr_t wParam, intptr_t) {
    switch (number) {
        case UM_SEEK_RESET: {
            std::lock_guard lock(m_storeLock);
            m_host.SetSeekRange(m_totalFrames);
            m_host.SetSeekPosition(0);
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
            if (wParam != 0) {
                RestartTimer(kTimerPlayNext, 100);
            }
            return true;
        case UM_AUDIO_START:
            m_audio.OnAudioStart();
            return true;
        case UM_AUDIO_KICK:
            m_audio.FeedAudio();
            return true;
        case UM_TEST_MODE:
            TestMode(static_cast<int>(wParam));
            return true;
        default:
            return false;
    }
}

bool PlaybackEngine::HandleTimer(int id) {
    switch (id) {
        case kTimerRecreatePanes:
            m_timers.KillTimer(id);
            m_host.RecreatePaneRenderers();
            m_state.m_paused = false;
            Post(UM_AUDIO_KICK);
            return true;
        case kTimerWaitWorkers:
            m_timers.KillTimer(id);
            if (m_readerExists || m_decoderExists) {
                m_timers.SetTimer(kTimerWaitWorkers, 100);
            } else {
                m_timers.SetTimer(kTimerStartReader, 500);
            }
            return true;
        case kTimerStartReader:
            m_timers.KillTimer(id);
            Post(UM_START_READER);
            return true;
        case kTimerPlayNext:
            m_timers.KillTimer(id);
            Post(UM_PLAY_NEXT);
            return true;
        case kTimerResume:
            m_timers.KillTimer(id);
            m_state.m_paused = false;
            Post(UM_AUDIO_KICK);
            return true;
        case kTimerExerciseAll:
        case kTimerExerciseSpeed:
        case kTimerExerciseSeek:
            ExerciseTick(id);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------
// Starting and ending a recording

void PlaybackEngine::ResetForNewItem(ActiveList list, int row) {
    m_playing = true;
    m_userPaused = false;
    m_state.m_paused = false;
    m_readerRunning = false;
    m_state.m_playbackRunning = false;
    m_storeChanged.notify_all();
    m_audio.m_audioSemaphore.Release();
    m_activeList = list;
    m_currentRow = row;
}

void PlaybackEngine::StartItemTimers() {
    if (m_readerExists || m_decoderExists) {
        m_timers.SetTimer(kTimerWaitWorkers, 100);
    } else {
        m_timers.SetTimer(kTimerStartReader, 500);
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
    if (!m_audioExists && m_audioThread.joinable()) {
        m_audioThread.join();
    }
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
            return;
        }
        const int index = m_currentRow == 0 ? m_host.FirstRowEntry() : m_currentItem;
        const std::optional<RecordingEntry> entry = m_host.CardEntry(index);
        ClearStore(entry ? entry->durationSec : 0);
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
            return;
        }
        ClearStore(m_currentItem);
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
    m_readerRunning = true;
    m_readerExists = true;
    m_readerThread = std::thread(&PlaybackEngine::ReaderThread, this);
}

void PlaybackEngine::ClearStore(int lengthSec) {
    // Room for the sound of the whole recording (16-bit mono at up to 44,100 Hz); the
    // store grows past it when the length was not known.
    std::lock_guard lock(m_storeLock);
    m_store.Clear(static_cast<size_t>(std::clamp(lengthSec, 0, 4 * 3600) + 1) * 88200);
}

void PlaybackEngine::StartDecoder() {
    JoinFinishedWorkers();
    if (m_decoderExists) {
        return;
    }
    {
        // Here rather than in the thread, so that a seek made while the thread sets its
        // decoders up is not undone.
        std::lock_guard lock(m_storeLock);
        m_state.m_videoReadIndex = 0;
        m_store.m_frameCounter = 0;
    }
    m_state.m_playbackRunning = true;
    m_decoderExists = true;
    m_decoderThread = std::thread(&PlaybackEngine::DecoderThread, this);
    if (m_audioThread.joinable()) {
        m_audioThread.join();  // the previous one ends within 500 ms of its run flag
    }
    m_audioExists = true;
    m_audioThread = std::thread(&PlaybackEngine::AudioThread, this);
}

void PlaybackEngine::OnReaderEnded() {
    JoinFinishedWorkers();
    if (m_pendingSeek && !m_readerExists) {
        const int position = *m_pendingSeek;
        m_pendingSeek.reset();
        m_host.CloseWaitNotice();
        SeekNow(position);
    }
}

// ---------------------------------------------------------------------------------------
// Worker threads

void PlaybackEngine::ReaderThread() {
    Post(UM_START_DECODER);
    uint8_t channel = 0;
    while (m_readerRunning) {
        SampleKind kind = SampleKind::None;
        uint8_t key = 0;
        uint32_t size = 0;
        if (ReadSample(m_reader, channel, kind, key, size, m_sampleBuffer) != DemuxStatus::Ok) {
            break;
        }
        bool announce = false;
        {
            std::lock_guard lock(m_storeLock);
            announce =
                m_store
                    .Append(kind, channel, key,
                            std::span<const uint8_t>(m_sampleBuffer.data(), size), m_frameLimit)
                    .firstAudioChunk;
        }
        m_storeChanged.notify_all();
        if (announce) {
            Post(UM_AUDIO_START);
        }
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
    m_pacer.Start(NowUs());
    m_decoder.PrepareVideoDecoders(m_codecId);
    std::vector<uint8_t> scratch(kSampleBufferBytes);
    int ended = 0;
    while (m_state.m_playbackRunning) {
        uint8_t channel = 0;
        uint8_t key = 0;
        uint32_t size = 0;
        {
            std::unique_lock lock(m_storeLock);
            const int index = m_state.m_videoReadIndex;
            if (index >= static_cast<int>(m_store.video.size())) {
                if (!m_readerExists) {
                    ended = 1;
                    break;
                }
                // Caught up with the reader: wait for the next sample or its end.
                m_storeChanged.wait_for(lock, std::chrono::milliseconds(50));
                continue;
            }
            const VideoSampleStore& entry = m_store.video[index];
            channel = entry.channel;
            key = entry.key;
            size = entry.size;
            if (scratch.size() < size) {
                scratch.resize(size);
            }
            std::memcpy(scratch.data(), entry.data.get(), size);
            m_state.m_videoReadIndex = index + 1;
        }
        while (m_state.m_paused && m_state.m_playbackRunning) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!m_state.m_playbackRunning) {
            break;
        }
        if (channel == 0) {
            int32_t frame;
            {
                std::lock_guard lock(m_storeLock);
                frame = m_store.m_frameCounter++;
            }
            Post(UM_TELEMETRY, frame);
        }
        if (channel == 1 && m_waitForKeyFrame) {
            if (!key) {
                continue;
            }
            m_waitForKeyFrame = false;
        }
        if (size > 0) {
            m_decoder.DecodeSample(channel, scratch.data(), size);
        }
    }
    if (ended) {
        m_decoder.FlushVideoDecoders();
    }
    m_decoder.ReleaseVideoDecoders();
    m_state.m_playbackRunning = false;
    m_audio.m_audioSemaphore.Release();  // the audio thread ends at once too
    m_decoderExists = false;
    Post(UM_PLAYBACK_ENDED, ended);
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
    const bool software = m_state.m_softwareDecode;
    const int64_t delay_us =
        m_pacer.Delay_us(NowUs(), m_frameRate, m_state.m_speedExponent, software);
    if (delay_us > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    }
    m_pacer.Slept(NowUs(), software);
}

void PlaybackEngine::AudioThread() {
    while (m_state.m_playbackRunning) {
        if (m_audio.m_audioSemaphore.WaitFor(std::chrono::milliseconds(500)) &&
            m_state.m_playbackRunning) {
            m_audio.FeedAudio();
        }
    }
    m_audioExists = false;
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
            m_state.m_paused = false;
            Post(UM_AUDIO_KICK);
            m_host.ShowPlayFace(true);
        } else {
            m_state.m_paused = true;
            m_userPaused = true;
            m_host.ShowPlayFace(false);
        }
        return;
    }
    m_playing = true;
    m_state.m_paused = false;
    m_host.ShowPlayFace(true);
    Post(UM_PLAY_ITEM, row, data);
}

void PlaybackEngine::StopRunFlags() {
    m_state.m_paused = false;
    m_state.m_playbackRunning = false;
    m_readerRunning = false;
    m_storeChanged.notify_all();
    m_audio.m_audioSemaphore.Release();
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
        m_host.CloseWaitNotice();
    }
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

void PlaybackEngine::Skip(int command) {
    bool forward = false;
    int n = 0;
    switch (command) {
        case kCmdBack10:
            n = 10;
            break;
        case kCmdBack5:
            n = 5;
            break;
        case kCmdForward5:
            forward = true;
            n = 5;
            break;
        case kCmdForward10:
            forward = true;
            n = 10;
            break;
        default:
            return;
    }
    Reposition([&](VideoPosition& video) { SkipKeyFrames(m_store, video, forward, n); });
    if (m_userPaused) {
        RefreshPlayButton();
    }
}

void PlaybackEngine::SeekSlider(int position) {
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

void PlaybackEngine::SeekNow(int position) {
    Reposition([&](VideoPosition& video) { SeekToFrame(m_store, video, position); });
}

void PlaybackEngine::Reposition(const std::function<void(VideoPosition&)>& move) {
    m_state.m_paused = true;
    if (m_playing) {
        {
            std::lock_guard lock(m_storeLock);
            VideoPosition video{m_state.m_videoReadIndex, m_waitForKeyFrame};
            move(video);
            m_state.m_videoReadIndex = video.readIndex;
            m_waitForKeyFrame = video.waitForKeyFrame;
        }
        // Pictures the decoders still hold from before the jump must not be shown after it.
        m_decoder.RequestReset();
        if (m_state.m_speedExponent == 0) {
            m_audio.FeedAudio();
        }
    }
    m_host.ClearGraphPanel();
    m_host.RedrawGraph();
    RestartTimer(kTimerResume, 100);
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
    UpdateSpeedLabel();
    RestartTimer(kTimerResume, 100);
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
        m_audio.m_audioResyncPending = true;
    } else {
        m_host.SetSpeedLabel("1.0x");
        int32_t frames;
        {
            std::lock_guard lock(m_storeLock);
            frames = m_store.m_frameCounter;
        }
        m_audio.m_audioResyncTarget = frames / 3 + 10;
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
    static constexpr int kCommands[] = {kCmdExerciseAll, kCmdExerciseSpeed, kCmdExerciseSeek,
                                        kCmdExerciseNone};
    if (mode >= 1 && mode <= 4) {
        ExerciseCommand(kCommands[mode - 1]);
    }
}

void PlaybackEngine::ExerciseCommand(int command) {
    if (command == kCmdExerciseNone) {
        return;  // Alt+F4: taken, and nothing else
    }
    m_timers.KillTimer(kTimerExerciseAll);
    m_timers.KillTimer(kTimerExerciseSpeed);
    m_timers.KillTimer(kTimerExerciseSeek);
    switch (command) {
        case kCmdExerciseAll:
            m_exerciseAll = !m_exerciseAll;
            if (m_exerciseAll) {
                m_timers.SetTimer(kTimerExerciseAll, 5000);
                m_timers.SetTimer(kTimerExerciseSpeed, 1000);
                m_timers.SetTimer(kTimerExerciseSeek, 1000);
            }
            break;
        case kCmdExerciseSpeed:
            m_exerciseSpeed = !m_exerciseSpeed;
            if (m_exerciseSpeed) {
                Post(UM_PLAY_ITEM, 0, m_host.RowData(ActiveList::Card, 0));
                m_timers.SetTimer(kTimerExerciseSpeed, 1000);
            }
            break;
        case kCmdExerciseSeek:
            m_exerciseSeek = !m_exerciseSeek;
            if (m_exerciseSeek) {
                Post(UM_PLAY_ITEM, 0, m_host.RowData(ActiveList::Card, 0));
                m_timers.SetTimer(kTimerExerciseSeek, 1000);
            }
            break;
        default:
            break;
    }
}

void PlaybackEngine::ExerciseTick(int id) {
    m_timers.KillTimer(id);
    switch (id) {
        case kTimerExerciseAll: {
            const int entries = m_host.CatalogueEntryCount();
            if (entries > 0) {
                const int row = m_random() % entries;
                Post(UM_PLAY_ITEM, row, m_host.RowData(m_activeList, row));
            }
            m_timers.SetTimer(id, m_random() % 5000 + 5000);
            break;
        }
        case kTimerExerciseSpeed:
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
        case kTimerExerciseSeek: {
            static constexpr int kSkips[] = {kCmdBack5, kCmdBack5, kCmdForward5, kCmdForward10};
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
    m_storeChanged.notify_all();
    m_audio.m_audioSemaphore.Release();
    for (std::thread* t : {&m_readerThread, &m_decoderThread, &m_audioThread}) {
        if (t->joinable()) {
            t->join();
        }
    }
    m_audio.CloseAudioOutput();
    std::lock_guard lock(m_storeLock);
    m_store.Clear();
    m_store.pcmStore.shrink_to_fit();
}

}  // namespace kestro
