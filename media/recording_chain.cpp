#include "media/recording_chain.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

namespace kestro {

StreamLayout StreamLayout::Of(const RecordingReader& reader, const ChannelInfo& channels) {
    return {channels, reader.videoCodecId, reader.frameRate, reader.videoPixels,
            reader.soundFormat};
}

bool operator==(const StreamLayout& a, const StreamLayout& b) {
    return std::equal(std::begin(a.channels.slot), std::end(a.channels.slot),
                      std::begin(b.channels.slot)) &&
           a.codec == b.codec && a.frameRate == b.frameRate && a.videoPixels == b.videoPixels &&
           a.sound == b.sound;
}

RecordingChain::RecordingChain(PlaybackStore& stores, AudioOutput& audio, QObject* window,
                               PlaybackSource& source)
    : m_stores(stores),
      m_audio(audio),
      m_source(source),
      m_side(StoreLoader::Role::Side, stores, audio, window) {}

bool RecordingChain::Prepare(int row, int entryIndex, bool sought) {
    const std::optional<PlayItem> item =
        m_source.Resolve(PlayRequest{ActiveList::Card, row, entryIndex, 0, 0});
    if (!item || !item->entry) {
        return false;
    }
    m_side.Join();  // an earlier preparation's reader, ended
    // Playing goes on into it only when its streams are laid out as the current one's;
    // otherwise, or when it cannot be opened, the list's next row plays after the end as
    // for any recording.
    ChannelInfo channels;
    const bool opened =
        m_side.reader().OpenRecordingForEntry(*item->entry, m_source.EntryPaths(), channels) == 1;
    if (!opened || !(StreamLayout::Of(m_side.reader(), channels) == m_layout)) {
        m_side.reader().CloseRecording();
        return false;
    }
    Prepared prepared;
    prepared.row = row;
    prepared.item = *item;
    prepared.channels = channels;
    prepared.serial = ++m_serials;
    m_prepared = prepared;
    {
        std::lock_guard lock(m_stores.lock);
        m_stores.next.Clear();
        m_stores.nextState = PlaybackStore::NextState::Reading;
        m_stores.nextSerial = prepared.serial;
        QueuedSeek* seek = m_stores.QueuedLocked(QueuedSeek::Kind::Recording);
        if (sought && seek) {
            // Before the side reader starts: its first samples wake the waiting decoder
            // thread, which takes the recording as soon as the key sample sought is in.
            seek->serial = prepared.serial;
        }
    }
    m_side.Start(prepared.frameLimit());
    return true;
}

void RecordingChain::Drop() {
    m_side.RequestStop();
    m_side.Join();  // it stops at its next sample
    {
        std::lock_guard lock(m_stores.lock);
        if (m_stores.nextState != PlaybackStore::NextState::None) {
            m_audio.ChainNextLocked(nullptr, 0);
        }
        m_stores.nextState = PlaybackStore::NextState::None;
        m_stores.next.Clear();
    }
    m_prepared.reset();
}

std::optional<RecordingChain::Prepared> RecordingChain::TakeFollowed(uint32_t serial,
                                                                     int& position) {
    position = 0;
    if (!m_prepared || m_prepared->serial != serial) {
        return std::nullopt;  // dropped since: a stop or a new recording
    }
    if (!m_stores.growing) {
        // It ended with the store complete (a recording a seek took while it was read is
        // read on into the store until UM_READER_NOTE).
        m_side.Join();
    }
    std::optional<Prepared> followed = std::exchange(m_prepared, std::nullopt);
    // After a seek into it the slider starts where the seek went.
    if (m_seekRequest && m_seekRequest->serial == serial) {
        position = m_seekRequest->frame;
        m_seekRequest.reset();
    }
    return followed;
}

bool RecordingChain::MoveSeek(int frame) {
    std::lock_guard lock(m_stores.lock);
    QueuedSeek* seek = m_stores.QueuedLocked(QueuedSeek::Kind::Recording);
    if (!m_seekRequest || !seek || seek->failed) {
        return false;  // taken since (the window has not followed yet) or failed
    }
    *seek = QueuedSeek::RecordingSeek(seek->serial, frame);
    m_seekRequest->frame = frame;
    return true;
}

bool RecordingChain::StartSeek(int row, int entry, int frame) {
    if (!m_prepared || m_prepared->entry() != entry) {
        Drop();
        if (!Prepare(row, entry, true)) {
            return false;  // the play request stops the held thread
        }
    }
    m_seekRequest = SeekRequest{row, entry, frame, m_prepared->serial};
    return true;
}

std::optional<RecordingChain::SeekRequest> RecordingChain::TakeSeek(
    std::optional<uint32_t> serial) {
    if (!m_seekRequest || (serial && m_seekRequest->serial != *serial)) {
        return std::nullopt;
    }
    return std::exchange(m_seekRequest, std::nullopt);
}

void RecordingChain::DropSeek() {
    {
        std::lock_guard lock(m_stores.lock);
        m_stores.TakeQueuedLocked(QueuedSeek::Kind::Recording);
    }
    m_seekRequest.reset();
}

}  // namespace kestro
