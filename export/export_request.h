// What a clip export is asked to do and how it ended.
//
// Two modes: Copy writes one MP4 per channel with the recording's own H.264/H.265 samples
// (no re-encoding), the sound as AAC and the GPS fixes of the range as GPX; Composite
// decodes the chosen channels, lays them out in one picture, draws the overlay and encodes
// one MP4 with libx264. Both write their files unnamed (or, where the file system cannot,
// under hidden temporary names) in the target folder and give them their names only when
// everything is complete and flushed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/background_job.h"

namespace kestro {

enum class ExportMode : uint8_t {
    Copy = 0,       // original samples, one MP4 per channel, plus NAME.gpx
    Composite = 1,  // the chosen channels in one re-encoded picture
};

enum class ExportLayout : uint8_t {
    Grid = 0,    // 2 x 2, each channel in the pane the viewer shows it in
    Side = 1,    // the chosen channels side by side, left to right in channel order
    Single = 2,  // the first chosen channel alone
};

// Items drawn over every composite picture.
struct ExportOverlay {
    bool time = true;       // date and time (from the file name, else the elapsed time)
    bool speed = true;      // GPS speed in the request's unit
    bool gValues = false;   // the three G-sensor values
    bool position = false;  // latitude and longitude of the last valid fix
    bool any() const { return time || speed || gValues || position; }
    friend bool operator==(const ExportOverlay&, const ExportOverlay&) = default;
};

// No range mark: the whole recording.
inline constexpr double kRangeOpen = -1.0;

struct ExportRequest {
    std::string sourcePath;
    // Copy: the target folder (files NAME_chN.mp4 and NAME.gpx go into it). Composite: the
    // MP4 file to write. The folder must exist.
    std::string target;
    ExportMode mode = ExportMode::Copy;
    // Range in seconds of the recording; kRangeOpen for "from the start" / "to the end".
    double fromSec = kRangeOpen;
    double toSec = kRangeOpen;
    // Bit c set: channel c takes part. 0: every channel the recording holds.
    uint8_t channelMask = 0;
    ExportLayout layout = ExportLayout::Grid;
    // Composite picture size; 0 x 0 is "source" (each pane at the channel's own size).
    int width = 1280;
    int height = 720;
    ExportOverlay overlay;
    bool sound = true;
    bool speedInKmh = true;  // the viewer's unit; false is mph
    // The user agreed to replace files of the target names that exist already (the dialog's
    // Replace, the command line's --force). Without it an existing target is refused and
    // nothing is written. A target that is the recording itself is refused either way.
    bool replaceExisting = false;

    friend bool operator==(const ExportRequest&, const ExportRequest&) = default;
};

enum class ExportStatus : int {
    Ok = 0,
    Cancelled,            // the stop token was requested: nothing was left behind
    InvalidRequest,       // a range, size, channel or layout that cannot be exported
    SourceMissing,        // the recording does not exist
    SourceUnreadable,     // it cannot be opened as a recording
    SourceDamaged,        // reading or decoding failed part-way
    NoVideoInRange,       // none of the chosen channels has a picture in the range
    TargetFolderMissing,  // the target folder does not exist
    TargetNotWritable,    // no permission, or a read-only file system
    DiskFull,             // no space left (or over the quota) on the target's disk
    PathTooLong,          // a target path or name is too long for the system
    WriteFailed,          // any other failure while writing, flushing or renaming
    EncoderMissing,       // FFmpeg lacks libx264 or the AAC encoder
    EncodeFailed,         // an encoder or the MP4 writer refused the data
    TargetExists,         // a target file exists and replacing it was not agreed to
};

struct ExportResult {
    ExportStatus status = ExportStatus::Ok;
    int systemError = 0;  // errno of the failing call; 0 when none
    std::string detail;   // what failed, in English (a path, an FFmpeg message); may be empty
    std::vector<std::string> files;  // the complete files, in the order written (Ok only)
    int64_t videoFrames = 0;         // pictures written (per channel in copy mode: the most)
    double exportedSec = 0;          // length of the exported range
    int decodeErrors = 0;            // composite: packets the decoders rejected (concealed)
    // Ok with something the user should know, in English (a recording that breaks off:
    // where, and what was exported); empty when none.
    std::string warning;
};

// Progress of a running export, as every background job reports it: share done 0..1 and the
// estimated seconds left (negative while unknown). Called on one of the export's threads,
// never on two at once, when the share has grown by at least a thousandth, and once with 1
// at the end of a success.
using ExportProgress = JobProgress;

// One line in English saying what went wrong, for the command line and logs ("" for Ok).
std::string ExportFailureReason(const ExportResult& result);

// The recording's file name without its folder and extension ("20261130_120048_E").
std::string RecordingBaseName(const std::string& path);
// The file name proposed for a composite export: "20261130_120048_E_clip.mp4".
std::string ProposedClipName(const std::string& recordingPath);
// The proposed name made free in `folder`: "NAME_clip.mp4" when nothing of that name is
// there, else "NAME_clip-2.mp4", "NAME_clip-3.mp4", ... (the first that does not exist).
std::string FreeClipName(const std::string& folder, const std::string& recordingPath);
// Copy mode's file names for `base`: "BASE_ch<c>.mp4" and "BASE.gpx".
std::string ChannelFileName(const std::string& base, int channel);
std::string GpxFileName(const std::string& base);

}  // namespace kestro
