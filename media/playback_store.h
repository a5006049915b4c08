// The recordings held in memory for playing, under the one store lock: the recording
// playing (`current`), the trip's next one read on the side (`next`), and where playing is
// in them. The user-interface thread, the readers, the decoder thread and the audio feeder
// all take `lock` to read or move what it guards; `changed` wakes the decoder thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "media/recording_store.h"
#include "media/seek.h"

namespace kestro {

// Channel-0 frames stored (the frame of the last video sample, plus one).
inline int32_t StoredFrames(const RecordingStore& store) {
    return store.video.empty() ? 0 : store.video.back().frame + 1;
}

// The one seek waiting to be served. Every way into a seek that cannot be done at once
// queues one here, and a new one replaces whatever waits (the latest wins), as a player's
// single seek slot does. Three kinds, each with its server:
//   KeyFrame   to the channel-0 key sample at or before `frame` once the recording is stored
//              complete (the search needs the whole store): the user-interface thread serves
//              it when the reader ends (a slider seek while loading, a play request's start
//              frame: `quiet`, no wait notice is up for it).
//   Exact      exactly `frame`, while playing is held (a seek, skip or the step after a
//              waiting seek while the user paused): the decoder thread's frame stepper.
//   Recording  `frame` of another recording of the trip playing: the decoder thread takes
//              that recording into the store once the key sample the seek lands on is
//              stored. `serial` is the preparation whose store it waits for (0 while none is
//              started yet), `failed` whether that read failed; `scanned` and `counted` tell
//              how far the side store was looked through for the key sample and the
//              channel-0 samples counted there.
struct QueuedSeek {
    enum class Kind { KeyFrame, Exact, Recording };
    Kind kind = Kind::KeyFrame;
    int frame = 0;
    bool quiet = false;
    uint32_t serial = 0;
    bool failed = false;
    int32_t scanned = 0;
    int32_t counted = 0;

    static QueuedSeek KeyFrameSeek(int frame, bool quiet) {
        return QueuedSeek{Kind::KeyFrame, frame, quiet};
    }
    static QueuedSeek ExactSeek(int frame) { return QueuedSeek{Kind::Exact, frame}; }
    static QueuedSeek RecordingSeek(uint32_t serial, int frame) {
        return QueuedSeek{Kind::Recording, frame, false, serial};
    }
};

class PlaybackStore {
  public:
    // How far the side store is: nothing prepared, being read, read complete.
    enum class NextState { None, Reading, Ready };

    // Takes `lock` and wakes everyone waiting on `changed`: the waiter has either seen the
    // change made before or is already waiting for this notification.
    void Wake() {
        { std::lock_guard guard(lock); }
        changed.notify_all();
    }

    // Store lock held: the seek waiting when it is of `kind`, else null.
    QueuedSeek* QueuedLocked(QueuedSeek::Kind kind) {
        return seek && seek->kind == kind ? &*seek : nullptr;
    }
    // Store lock held: takes the seek waiting when it is of `kind`.
    std::optional<QueuedSeek> TakeQueuedLocked(QueuedSeek::Kind kind) {
        if (!QueuedLocked(kind)) {
            return std::nullopt;
        }
        return std::exchange(seek, std::nullopt);
    }

    // Store lock held: whether the side store holds the key sample the Recording seek
    // `sought` lands on (looked for from where the last look ended, as SeekToFrame looks
    // for it).
    bool SoughtKeyStored(QueuedSeek& sought) const;

    // Store lock held, every sample of `current` played: `next` takes its place and the
    // recording left goes; the new store's sound index goes on from where the sound chained
    // after the recording left has got to. Only when `next` is Ready, or (`whileRead`) still
    // being read: its reader then goes on into `current` (`nextTaken`, `growing`). False,
    // with `wait` set while `next` is still read, when it does not. On a switch `left`
    // tells the frames and sound chunks of the recording left.
    struct Left {
        int32_t frames = 0;
        int32_t chunks = 0;
        bool takenWhileRead = false;  // `next` was still being read
    };
    bool TakeNextLocked(bool whileRead, bool& wait, Left& left);

    // The telemetry's reads of the recording playing (user-interface thread): the sensor and
    // text records and their read positions, each call under the lock for its own duration.
    struct SensorRead {
        int32_t index = 0;                        // the read position
        size_t count = 0;                         // records stored
        std::optional<SensorRecordStore> record;  // the one at the read position, if stored
    };
    SensorRead SensorAtReadIndex();
    struct TextRead {
        int32_t index = 0;
        std::optional<TextRecordStore> record;
    };
    TextRead TextAtReadIndex();
    std::optional<SensorRecordStore> SensorAt(int32_t index);
    std::optional<std::string> TextAt(int32_t index);
    int32_t sensorReadIndex();
    int32_t textReadIndex();
    void SetSensorReadIndex(int32_t index);
    void SetTextReadIndex(int32_t index);

    std::mutex lock;
    // With `lock`: a sample appended, a reader ended, the hold released, a jump, a stop.
    std::condition_variable changed;

    // Guarded by `lock`.
    RecordingStore current;
    RecordingStore next;
    NextState nextState = NextState::None;
    uint32_t nextSerial = 0;  // the preparation `next` holds
    // A seek took `next` into `current` while it was read: the side reader appends to
    // `current` (and `growing` stays set) until its end.
    bool nextTaken = false;
    // The one seek waiting (QueuedSeek: who queues and who serves each kind).
    std::optional<QueuedSeek> seek;

    // Where playing is in `current`, with the current store's frame counter and sound index
    // (RecordingStore, which go with it when the next recording takes its place): the next
    // video sample to take and the seek serial of that read position (VideoPosition). The
    // read index is advanced by the decoder thread and both are moved by every jump, under
    // `lock`; atomics, read without it (the serial by the decoder thread to find samples
    // made stale).
    std::atomic<int32_t> readIndex{0};
    std::atomic<uint32_t> seekSerial{0};
    // Store lock held: the read position, and a jump to `to`.
    VideoPosition PositionLocked() const { return VideoPosition{readIndex, seekSerial}; }
    void MoveToLocked(const VideoPosition& to) {
        readIndex = to.readIndex;
        seekSerial = to.serial;
    }
    // `current` still grows: set by the user-interface thread as the reader starts, or by the
    // decoder thread (under `lock`) when a seek takes the side reader's recording while it is
    // read; cleared (under `lock`) by whichever reader appends to `current`, at its end.
    // Atomic: the user-interface thread looks without the lock.
    std::atomic<bool> growing{false};
};

}  // namespace kestro
