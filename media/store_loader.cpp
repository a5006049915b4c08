#include "media/store_loader.h"

#include <exception>

#include "media/demux.h"
#include "media/engine_messages.h"

namespace kestro {

using enum EngineMessage;

StoreLoader::StoreLoader(Role role, PlaybackStore& stores, AudioOutput& audio, QObject* window)
    : m_role(role), m_stores(stores), m_audio(audio), m_window(window) {}

StoreLoader::~StoreLoader() {
    RequestStop();
    Join();
}

void StoreLoader::Start(int frameLimit) {
    m_frameLimit = frameLimit;
    if (m_sampleBuffer.empty()) {
        m_sampleBuffer.resize(kSampleBufferBytes);
    }
    if (m_role == Role::Current) {
        m_stores.growing = true;
    }
    m_running = true;
    m_thread = std::thread(&StoreLoader::Run, this);
}

void StoreLoader::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void StoreLoader::Run() {
    if (m_role == Role::Current) {
        PostEngineMessage(m_window, UM_START_DECODER);
    }
    try {
        if (m_running) {  // not stopped before it began
            ReadAll();
        }
    } catch (const std::exception&) {
        // Out of memory: the recording is read no further (and a side store is not
        // prepared).
        m_running = false;
    }
    m_reader.CloseRecording();
    if (m_role == Role::Current) {
        EndCurrent();
    } else {
        EndSide();
        m_running = false;
    }
}

void StoreLoader::ReadAll() {
    int64_t samples = 0;
    ForEachSample(m_reader, m_sampleBuffer, [this, &samples](const Sample& sample) {
        if (m_sampleHook) {
            m_sampleHook(samples++);
        }
        bool wake = true;
        bool announce = false;
        {
            std::lock_guard lock(m_stores.lock);
            if (m_role == Role::Current) {
                announce = m_stores.current.Append(sample, m_frameLimit).firstAudioChunk;
            } else {
                // Into the store that holds its recording: the current one once a seek
                // took it while it was read (the decoder thread then waits for its
                // samples as for the current reader's).
                (m_stores.nextTaken ? m_stores.current : m_stores.next)
                    .Append(sample, m_frameLimit);
                wake = m_stores.nextTaken ||
                       m_stores.QueuedLocked(QueuedSeek::Kind::Recording) != nullptr;
            }
        }
        if (wake) {
            m_stores.changed.notify_all();
        }
        if (announce) {
            PostEngineMessage(m_window, UM_AUDIO_START);
        }
        return m_running.load();
    });
}

void StoreLoader::EndCurrent() {
    m_running = false;
    {
        std::lock_guard lock(m_stores.lock);
        m_stores.growing = false;
    }
    m_stores.changed.notify_all();
    PostEngineMessage(m_window, UM_READER_NOTE);
}

void StoreLoader::EndSide() {
    bool taken = false;
    {
        // Complete: the decoder thread may go on into it, its sound follows the current's.
        std::lock_guard lock(m_stores.lock);
        if (m_stores.nextTaken) {
            // The store is complete as the current reader's would be at its end.
            m_stores.nextTaken = false;
            m_stores.growing = false;
            taken = true;
        } else if (m_stores.nextState == PlaybackStore::NextState::Reading) {
            if (m_running && !m_stores.next.video.empty()) {
                m_stores.nextState = PlaybackStore::NextState::Ready;
                m_audio.ChainNextLocked(&m_stores.next, StoredFrames(m_stores.current));
            } else {
                m_stores.nextState = PlaybackStore::NextState::None;
            }
        }
    }
    m_stores.changed.notify_all();
    m_audio.WakeFeeder();  // a feeder that ran out of sound goes on
    if (taken) {
        PostEngineMessage(m_window, UM_READER_NOTE);  // the trip's next may be prepared now
    }
}

}  // namespace kestro
