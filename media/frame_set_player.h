// Software decoding on the decoder thread: the samples of one channel-0 frame and the other
// channels' samples after it (a frame-set) are taken from the store, decoded side by side on
// the workers and presented on the playback clock, a few frame-sets ahead; after a jump the
// first set is decoded during the hold; when decoding falls behind the sound the decoders
// skip ahead to a key frame or show late pictures until the next one (see CatchUp).
#pragma once

#include <cstdint>
#include <vector>

#include "media/decoder_loop.h"
#include "media/frame_presenter.h"

namespace kestro {

class FrameSetPlayer {
  public:
    explicit FrameSetPlayer(DecoderLoop& loop);
    // Plays until every stored sample was played (1) or playing stopped (0).
    int Run();

  private:
    // What flows from one step of a frame-set to the next.
    enum class Flow {
        Go,    // on to the set's next step
        Next,  // on to the next frame-set
        Stop,  // playing stopped
        End,   // every stored sample played
    };
    // The frame-set taken from the store.
    struct Taken {
        int32_t telemetry = -1;    // the frame reported for the set's channel-0 sample
        int64_t presentFrom = -1;  // after frame steps: the sets before it are not shown
        int64_t frame = 0;         // counted on across a trip's recordings (frame base)
        int64_t recordingFrame = 0;
        uint32_t serial = 0;
        bool key = false;  // the set starts with a channel-0 key sample
        // Held after a jump (a seek or skip waits for EngineTimer::Resume): the first set of
        // the new position is decoded during the hold and shown as soon as it ends.
        bool decodeAhead = false;
        bool decoded = false;
    };

    // Takes the next frame-set under the store lock: serves a seek into another recording
    // and frame steps while held, waits for the reader, goes on into a trip's next recording
    // (`switched`).
    Flow Take(Taken& t, bool& switched);
    // Copies the set's samples out of the store (store lock held).
    void CopySet(const RecordingStore& store, int first, int end);
    // Drops a set made stale by a jump, starts afresh after one, skips sets while catching
    // up, decodes a set after frame steps.
    Flow Admit(Taken& t);
    // During a jump's hold: decodes the set (and the next few while the decoders give no
    // picture) and waits for the hold's end.
    Flow DecodeDuringHold(Taken& t);
    // After a hold: the clock starts again and the sound's gate opens with the next picture.
    void ResumeClock();
    // Decodes the set on the workers while the frames decoded before it are presented as
    // they come due.
    Flow DecodeWhilePresenting(const Taken& t);
    // Presents the oldest frame decoded when it is due; a frame without a picture still takes
    // its time.
    void PresentOldest(const Taken& t, int64_t handled);
    // Falling behind: decides from what was handled since `droppedSince` whether the
    // decoders skip ahead or late pictures are shown (`frame`: the last frame taken).
    void CatchUp(int64_t droppedSince, int64_t frame);
    // Gives up what the decoders hold (frames taken up to `frame` and not yet presented or
    // dropped: counted as dropped) and starts them again at the key samples of `to`.
    void RestartAt(int64_t to, int64_t frame);
    // Opens the sound's gate once a picture was handled after a (re)start or a resync.
    void OpenGateOnPicture();
    // The frame the panes show, as the recording in the store counts it (-1: none of it).
    int64_t ShownInRecording() const;

    // Frames a decoder may take in before its first picture (the parser's and the frame
    // threads' delay).
    static constexpr int kDecoderFillFrames = 8;
    // How far the pictures may fall behind the sound before the decoders skip ahead to a
    // key frame.
    static constexpr int64_t kCatchUp_us = 1'000'000;
    // Frames dropped in a row before the rest of a key-frame interval may be given up.
    static constexpr int kGiveUpDrops = 3;
    // Frame-sets after a key frame that take the key pictures' decoding time.
    static constexpr int64_t kKeyBurstSets = 3;
    // Pictures decoded and kept ahead of the one presented next at most (a key frame on every
    // channel can take several frame periods to decode), and how long before a frame is due
    // its presenting starts (its scaling takes the time measured, and this).
    static constexpr int kAheadSets = 6;
    static_assert(static_cast<size_t>(kAheadSets + kLargePictureDecoderThreads) <=
                  kMostKeptPictures);
    // Frames decoded before the first one of a recording is shown.
    static constexpr int kPrimeSets = 4;
    static constexpr int64_t kPresentLead_us = 2'000;

    DecoderLoop& m_loop;
    FramePresenter m_presenter;
    std::vector<uint8_t> m_bytes;       // the samples of the set, back to back
    std::vector<FrameSetSample> m_set;  // and their places in m_bytes
    uint32_t m_playingSerial;
    bool m_resume = true;
    int m_framesWithoutPicture = 0;
    // The sound's gate to open with the first picture after a (re)start.
    uint32_t m_gate = 0;
    bool m_gatePending = false;
    int64_t m_presentedAtResume = 0;
    // Catching up with the sound: while set, frame-sets are taken without being decoded (and
    // counted as dropped) until a channel-0 key sample at or after this frame.
    int64_t m_catchUpTo = -1;
    // Decoding cannot keep up: late pictures are shown until this key frame is due (-1: not
    // so; the presenter's SetShowLate follows it).
    int64_t m_lateUntil = -1;
    double m_keyLateFrames = 0;  // how late the last key frame reached that way came
    // What decoding a frame-set (apart from the few after a key frame, whose pictures refer
    // to a key picture still being decoded) and scaling and presenting a frame cost, waits
    // left out (moving averages, in microseconds): whether the decoders can catch up when
    // late, and how long before a frame is due its presenting starts.
    double m_decode_us = 0;
    double m_present_us = 0;
    int64_t m_lastKeyTaken = -1;  // the last frame-set taken that starts with a key sample
    // The recording's start: the first picture (and with it the sound) waits until a few
    // frame-sets are decoded, so the decoders' start-up (threads, first key pictures) is not
    // paid for with pictures dropped right after it.
    bool m_priming = true;
    // The sets decoded during a jump's hold so far until a picture came out, and whether the
    // next one is to be decoded too.
    int m_holdFills = 0;
    bool m_fillingHold = false;
};

}  // namespace kestro
