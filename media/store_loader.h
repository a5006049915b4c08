// One reader thread filling one store of the PlaybackStore from the recording its reader has
// open. Two serve the engine: the recording playing (Role::Current) and the trip's next
// recording, read on the side (Role::Side), which a seek may take into the current store
// while it is still read.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "media/audio_output.h"
#include "media/playback_store.h"
#include "media/recording_reader.h"

namespace kestro {

class StoreLoader {
  public:
    enum class Role { Current, Side };
    // All must outlive the loader. `window` receives the loader's messages.
    StoreLoader(Role role, PlaybackStore& stores, AudioOutput& audio, QObject* window);
    ~StoreLoader();  // stops the thread and joins it
    StoreLoader(const StoreLoader&) = delete;
    StoreLoader& operator=(const StoreLoader&) = delete;

    // User-interface thread, while no thread of this loader runs: the recording to read is
    // opened on it.
    RecordingReader& reader() { return m_reader; }
    // Starts the thread reading the recording opened into its store, storing channel-0
    // frames up to `frameLimit`. A Current loader marks the current store growing first and
    // posts UM_START_DECODER as it starts, UM_AUDIO_START at the first sound chunk and
    // UM_READER_NOTE at its end. A Side loader marks the side store Ready at its end (its
    // sound chained after the current's) when it read it whole; when a seek took it into
    // the current store it posts UM_READER_NOTE at its end as the current reader would.
    void Start(int frameLimit);
    // Asks the thread to stop at its next sample.
    void RequestStop() { m_running = false; }
    // Whether the thread reads on (set by Start, cleared by RequestStop or at the thread's
    // end).
    bool running() const { return m_running; }
    // Joins the thread; it must be stopping or have ended.
    void Join();
    bool joinable() const { return m_thread.joinable(); }

    // Called on the reading thread before each sample is stored, with the number stored
    // before it (tests hold the reader with it). Set while no thread of this loader runs.
    using SampleHook = std::function<void(int64_t samplesBefore)>;
    void setSampleHook(SampleHook hook) { m_sampleHook = std::move(hook); }

  private:
    void Run();
    // Appends every sample to its store until the end or a stop. May throw (no memory).
    void ReadAll();
    // What the end of reading leaves: the store complete, or not prepared.
    void EndCurrent();
    void EndSide();

    const Role m_role;
    PlaybackStore& m_stores;
    AudioOutput& m_audio;
    QObject* m_window;
    RecordingReader m_reader;             // user-interface thread until the thread starts
    std::vector<uint8_t> m_sampleBuffer;  // the thread while it runs
    SampleHook m_sampleHook;              // set while no thread runs, then read by it
    int m_frameLimit = 0;                 // set before the thread starts
    // Run flag: set by the user-interface thread as it starts the thread, cleared by it to
    // stop the thread or by the thread at its end. Atomic.
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

}  // namespace kestro
