// A trip's recordings played one after the other without a stop, on the user-interface
// thread: the next recording of the trip prepared on the side once the one playing is stored
// complete (its reader filling the side store), and the seek into another recording of the
// trip, which waits on the decoder thread for that recording's store. Playing goes on into
// a recording only when its streams are laid out as the one's playing.
#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "media/audio_output.h"
#include "media/playback_host.h"
#include "media/playback_store.h"
#include "media/recording_reader.h"
#include "media/store_loader.h"

namespace kestro {

// How a recording's streams are laid out: channels, video codec, frame rate, picture sizes
// and sound.
struct StreamLayout {
    ChannelInfo channels;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int frameRate = 0;
    std::array<int64_t, 4> videoPixels{};
    RecordingReader::SoundFormat sound;

    // The layout of the recording `reader` has open with `channels`.
    static StreamLayout Of(const RecordingReader& reader, const ChannelInfo& channels);
    friend bool operator==(const StreamLayout& a, const StreamLayout& b);
};

class RecordingChain {
  public:
    // A recording prepared on the side: the card entry `item` (as the source gave it) of
    // list row `row`, opened with `channels`.
    struct Prepared {
        int row = 0;
        PlayItem item;
        ChannelInfo channels;
        uint32_t serial = 0;
        int entry() const { return item.entryIndex; }
        // Channel-0 frames to store: the entry's count, else the default length.
        int frameLimit() const {
            return item.frameLimit > 0 ? item.frameLimit : kDefaultFrameLimit;
        }
    };
    // A seek into another recording, until the window follows it (UM_NEXT_RECORDING) or it
    // fails.
    struct SeekRequest {
        int row = 0;
        int entry = 0;
        int frame = 0;
        uint32_t serial = 0;
    };

    // All must outlive the chain; `window` receives the side reader's messages.
    RecordingChain(PlaybackStore& stores, AudioOutput& audio, QObject* window,
                   PlaybackSource& source);

    // The layout of the recording playing (fixed before its workers start).
    void SetLayout(const StreamLayout& layout) { m_layout = layout; }
    const StreamLayout& layout() const { return m_layout; }

    // The recording being prepared (its reader running or its store complete).
    const std::optional<Prepared>& prepared() const { return m_prepared; }
    // Opens card entry `entry` (row `row`) on the side reader and starts reading it into the
    // side store when its streams are laid out as the current one's; false when it is not
    // prepared. No preparation may be held. `sought`: for the seek into another recording
    // waiting in the store, which waits for this preparation from then on.
    bool Prepare(int row, int entry, bool sought);
    // Stops the side reader, joins it and drops what it stored (a stop, a new recording, a
    // seek into a recording other than the one prepared, teardown).
    void Drop();
    // UM_NEXT_RECORDING for preparation `serial`: the recording playing went on into it
    // (none when it was dropped since). `position` becomes the frame a seek into it went to,
    // else 0.
    std::optional<Prepared> TakeFollowed(uint32_t serial, int& position);

    // The seek into another recording the window waits to follow.
    const std::optional<SeekRequest>& seekRequest() const { return m_seekRequest; }
    // Another position in the recording already sought into (the latest wins); false when
    // the decoder thread took it since or its read failed.
    bool MoveSeek(int frame);
    // A new seek into `entry` at `frame`: the decoder thread is held for it (the store's
    // seek slot is set under the store lock by the caller) and it is prepared when it is not
    // the one prepared already; false when it cannot be.
    bool StartSeek(int row, int entry, int frame);
    // The seek request, taken (for its play request), if it is `serial`'s or any.
    std::optional<SeekRequest> TakeSeek(std::optional<uint32_t> serial = std::nullopt);
    // Forgets a seek into another recording (a stop or a new recording; after the run flag).
    void DropSeek();

  private:
    PlaybackStore& m_stores;
    AudioOutput& m_audio;
    PlaybackSource& m_source;
    StoreLoader m_side;  // reads the recording prepared into the side store
    StreamLayout m_layout;
    // User-interface thread only.
    std::optional<Prepared> m_prepared;
    uint32_t m_serials = 0;  // the last preparation serial given
    std::optional<SeekRequest> m_seekRequest;
};

}  // namespace kestro
