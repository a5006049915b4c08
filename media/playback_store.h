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

#include "media/recording_store.h"

namespace kestro {

// Channel-0 frames stored (the frame of the last video sample, plus one).
inline int32_t StoredFrames(const RecordingStore& store) {
    return store.video.empty() ? 0 : store.video.back().frame + 1;
}

// A seek into another recording of the trip playing, waiting on the decoder thread for
// that recording's store: the preparation whose store it waits for (0 while none is started
// yet), the frame sought, and whether that read failed.
struct SeekInto {
    uint32_t serial = 0;
    int frame = 0;
    bool failed = false;
    // How far the side store was looked through for the frame's key sample, and the
    // channel-0 samples counted there.
    int32_t scanned = 0;
    int32_t counted = 0;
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

    // Store lock held: whether the side store holds the key sample `seek` lands on (looked
    // for from where the last look ended, as SeekToFrame looks for it).
    bool SoughtKeyStored(SeekInto& seek) const;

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
    // The seek into another recording waiting for the decoder thread (set by the
    // user-interface thread, taken by the decoder thread).
    std::optional<SeekInto> seekInto;

    // Seek serial of the video read position (see VideoPosition): written under `lock` by
    // every jump, read by the decoder thread without it to find samples made stale. Atomic.
    std::atomic<uint32_t> seekSerial{0};
    // `current` still grows: set by the user-interface thread as the reader starts, or by the
    // decoder thread (under `lock`) when a seek takes the side reader's recording while it is
    // read; cleared (under `lock`) by whichever reader appends to `current`, at its end.
    // Atomic: the user-interface thread looks without the lock.
    std::atomic<bool> growing{false};
};

}  // namespace kestro
