// Pictures of a recording for the lists: a thumbnail and a filmstrip, made from channel 0's key
// frames only.
//
// The recording is read front to back (the reader never seeks) and only channel 0's key
// samples are handed to a decoder of one thread that discards every other picture
// (AVDISCARD_NONKEY); each is decoded alone and scaled down with swscale (bicubic, the ffmpeg
// CLI's `scale=160:-2`). A damaged or unfinished file gives the pictures that decode and none
// when nothing does; reading ends at the file's end, at a bound of samples, as soon as the
// pictures asked for are made, or when the caller's stop token is requested.
#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace kestro {

// Width of every picture; the height keeps the recording's aspect, rounded to an even number
// as `scale=160:-2` does.
inline constexpr int kPictureWidth = 160;
// The thumbnail is the first channel-0 key frame at or after this time (the first key frame
// of a shorter recording): the camera's first second is often still dark or blurred.
inline constexpr double kThumbnailAfterSec = 1.0;
// A thumbnail read gives up waiting for a key frame at or after kThumbnailAfterSec this far
// into the recording and takes its first key frame instead (and, without any key frame by
// then, reads no further), so a recording of rare key frames is not read to its end.
inline constexpr double kThumbnailGiveUpSec = 20.0;
// Filmstrip: one picture for each point of a grid of kStripStepSec seconds from the start
// (the key frame nearest to the point), so a one-minute recording gives 12; a longer one
// (known length) widens the step to keep about kStripPlannedPictures; never more than
// kMostStripPictures pictures whatever the file says.
inline constexpr double kStripStepSec = 5.0;
inline constexpr int kStripPlannedPictures = 12;
inline constexpr int kMostStripPictures = 24;
// Frame rate taken when the recording's header states none that makes sense.
inline constexpr double kFallbackFrameRate = 30.0;
// Samples read at most from one recording, whatever its size (a 10-minute four-channel
// recording with sound and records holds about 100,000).
inline constexpr int64_t kMostSamplesRead = 2'000'000;

// Which pictures to make (a mask).
enum PictureKinds : unsigned {
    kThumbnailPicture = 1u,
    kStripPictures = 2u,
    kAllPictures = 3u,
};

// The grid step of a recording's filmstrip: kStripStepSec, or wider for a recording whose
// known length (seconds, 0 when unknown) would give more than kStripPlannedPictures.
double StripStepSec(double lengthSec);

// Chooses the filmstrip's key frames while the key frames come in time order: for each grid
// point the nearest key frame (the earlier one when both are as near), each key frame at most
// once. Holds only the key frame before the newest. Pure arithmetic, no decoding.
class StripPlanner {
  public:
    explicit StripPlanner(double stepSec, int mostPictures = kMostStripPictures);
    // A key frame at `seconds` (not before the last one). Returns the key frames chosen now,
    // in time order: the one before it and/or this one (indices counted from 0 over the key
    // frames handed in).
    std::vector<int> AddKeyFrame(double seconds);
    // The recording ended at `lengthSec` (the end of its last picture): a grid point after the
    // last key frame and before the end takes it when it is not chosen yet.
    std::vector<int> Finish(double lengthSec);
    // A chosen key frame gave no picture: it no longer counts, and the grid point it was for
    // takes `other` (the other key frame beside the point, -1 for none) unless that one was
    // tried already. True when `other` is chosen now.
    bool Replace(int failed, int other);
    bool full() const { return m_chosen >= m_mostPictures; }

  private:
    bool Tried(int keyFrame) const;
    // Chooses `keyFrame` unless it was tried; true when chosen.
    bool Choose(int keyFrame);

    const double m_stepSec;
    const int m_mostPictures;
    double m_nextPointSec = 0;  // the first grid point not yet served
    int m_keyFrames = 0;        // handed in so far
    double m_lastSec = 0;       // time of the last one
    int m_chosen = 0;           // chosen and not failed
    std::vector<int> m_tried;   // key frames chosen so far (failed ones too)
};

// One picture made of a key frame.
struct KeyFramePicture {
    QImage image;        // kPictureWidth wide, RGB888
    int64_t frame = 0;   // channel-0 frame number (its samples counted in file order)
    double seconds = 0;  // frame / frame rate
};

// What an extraction did: for tests, benchmarks and the log.
struct ExtractionStats {
    int64_t samplesRead = 0;
    int64_t keySamples = 0;  // channel-0 key samples seen
    // Channel-0 frame numbers of the samples handed to the decoder, in order.
    std::vector<int64_t> framesSentToDecoder;
    int64_t picturesDecoded = 0;
    int64_t nonKeyPicturesDecoded = 0;  // pictures the decoder did not flag as key frames
    int64_t decodeFailures = 0;         // key samples that gave no picture
    uint64_t bytesRead = 0;             // of the file, by the reader
    bool opened = false;                // the recording could be opened
    bool stopped = false;               // the stop token ended it
};

struct RecordingPictures {
    std::optional<KeyFramePicture> thumbnail;
    std::vector<KeyFramePicture> strip;
    double frameRate = 0;
    ExtractionStats stats;
};

// Makes the pictures `kinds` asks for of the recording at `path` (any name: camera files are
// read through the repairing input). Nothing is written. Never throws.
RecordingPictures ExtractKeyFramePictures(const std::string& path, unsigned kinds,
                                          std::stop_token stop = {});

// The filmstrip's pictures side by side, left to right, in one image (each kPictureWidth
// wide, the height of the first); null for none.
QImage JoinStrip(std::span<const KeyFramePicture> strip);

}  // namespace kestro
