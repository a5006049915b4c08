/*
 * Checks an export request, opens the recording and passes both to the copy or the composite
 * export. RunExport goes from cheap checks to costly ones: the request's values, the files and
 * folders, then the recording's frame rate and the range. Times in seconds become frame numbers in
 * FrameRangeFor, with an end frame that is itself excluded. The other functions choose channels,
 * word messages for the user, pick codec parameter sets out of a sample, look up telemetry by
 * frame and join sound bytes into samples. Failures travel as ExportResult values, and a default
 * one means Ok.
 */
#include "export/export_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "export/export_internal.h"
#include "export/output_file.h"

namespace kestro {

namespace {

// Largest composite picture side accepted (libx264's level limits are far above the sizes
// offered; this only stops absurd requests).
constexpr int kMaxPictureSide = 8192;

// A bare name lies in the current folder. "/a.mp4" gives "/", since cutting at a slash in position
// 0 would leave an empty path.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Failure for a target folder that is missing or not a folder; Ok otherwise.
ExportResult CheckFolder(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        // Kept at once, before a later call can overwrite errno.
        const int error = errno;
        return ExportFailure(TargetStatusOf<ExportStatus>(error), error, folder);
    }
    if (!S_ISDIR(info.st_mode)) {
        return ExportFailure(ExportStatus::TargetFolderMissing, ENOTDIR, folder);
    }
    return {};
}

}  // namespace

// Rounds the start down and the end up, so partly covered frames are included: 0.5 s to 1.01 s at
// 30 fps gives 15 and 31, that is frames 15 to 30. False for a rate of 0 or less, a negative
// start, an end at or before 0, or a range without a frame; in that last case `range` has already
// been changed.
bool FrameRangeFor(double fromSec, double toSec, int framesPerSecond, FrameRange& range) {
    if (framesPerSecond <= 0) {
        return false;
    }
    const bool hasFrom = fromSec != kRangeOpen;
    const bool hasTo = toSec != kRangeOpen;
    // NaN fails these too; an infinite or huge time is a frame beyond every recording.
    if ((hasFrom && !(fromSec >= 0)) || (hasTo && !(toSec > 0))) {
        return false;
    }
    // A hair of tolerance so that 1.5 s at 30 fps is frame 45, not 44.999.
    constexpr double kTolerance = 1e-6;
    constexpr double kLimit = static_cast<double>(kBeyondEveryFrame);
    range.inFrame = 0;
    if (hasFrom) {
        // Compared as doubles before the conversion, which is only defined within range.
        const double in = std::floor(fromSec * framesPerSecond + kTolerance);
        range.inFrame = in < kLimit ? static_cast<int64_t>(in) : kBeyondEveryFrame;
    }
    // An open end and an end past the limit both keep this value, so the range runs to the end of
    // the recording.
    range.endFrame = INT64_MAX;
    if (hasTo) {
        // The tolerance is subtracted here: a product a hair above 45 must stay 45 and not pull in
        // one more frame.
        const double end = std::ceil(toSec * framesPerSecond - kTolerance);
        if (end < kLimit) {
            range.endFrame = static_cast<int64_t>(end);
        }
    }
    return range.endFrame > range.inFrame;
}

// Returns the channels in rising order. A mask of 0 takes whatever the recording has, while a set
// bit demands that channel and fails if it is absent. An empty result always comes with `failure`
// filled in; otherwise `failure` is untouched.
std::vector<int> ChosenChannels(const ExportRequest& request, const SampleSource& source,
                                ExportResult& failure) {
    std::vector<int> channels;
    for (int c = 0; c < 4; ++c) {
        const bool chosen =
            request.channelMask == 0 ? source.HasChannel(c) : (request.channelMask >> c & 1) != 0;
        if (!chosen) {
            continue;
        }
        if (!source.HasChannel(c)) {
            failure = ExportFailure(ExportStatus::InvalidRequest, 0,
                                    "channel " + std::to_string(c) + " is not in the recording");
            return {};
        }
        channels.push_back(c);
    }
    if (request.channelMask >> 4) {
        failure = ExportFailure(ExportStatus::InvalidRequest, 0, "channels are 0 to 3");
        return {};
    }
    if (channels.empty()) {
        failure = ExportFailure(ExportStatus::NoVideoInRange, 0, "the recording has no video");
    }
    return channels;
}

// Negative `decimals` gives the shortest text that reads back as the same number, "12.5 s"; 2
// gives "12.50 s". to_chars keeps the process locale out of it.
std::string SecondsText(double seconds, int decimals) {
    char text[64];
    const auto written = decimals < 0 ? std::to_chars(text, text + sizeof text, seconds)
                                      : std::to_chars(text, text + sizeof text, seconds,
                                                      std::chars_format::fixed, decimals);
    // A number near the largest double needs over 300 digits in fixed form and does not fit the
    // buffer, hence the fallback.
    return written.ec == std::errc() ? std::string(text, written.ptr) + " s" : std::string("? s");
}

// An empty text means there is nothing to warn about. The end frame is turned back into time: 450
// at 30 fps reads "15.00 s".
std::string BreakOffWarning(const ReadEnd& end, int64_t exportedEndFrame, int fps) {
    if (!end.brokeOff() || fps <= 0) {
        return {};
    }
    return "the recording breaks off after " + std::to_string(end.framesRead) + " of the " +
           std::to_string(end.declared) + " pictures its header states; exported up to " +
           SecondsText(static_cast<double>(exportedEndFrame) / fps, 2);
}

// Explains a run that found no picture. framesRead is the recording's length only if reading
// reached the end; with 300 frames at 30 fps, a start at frame 300 or later is then reported as
// past 10.00 s. In other cases the general message is used.
ExportResult NoPictureFailure(const ReadEnd& end, const FrameRange& range, double fromSec,
                              int fps) {
    if (end.reachedEnd && range.inFrame >= end.framesRead && fps > 0) {
        const std::string start = SecondsText(fromSec == kRangeOpen ? 0.0 : fromSec, -1);
        const std::string length = SecondsText(static_cast<double>(end.framesRead) / fps, 2);
        // A start that lies past a break is put down to the damaged recording, not to the range
        // asked for.
        if (end.brokeOff()) {
            return ExportFailure(
                ExportStatus::SourceDamaged, 0,
                "the recording breaks off after " + std::to_string(end.framesRead) + " of the " +
                    std::to_string(end.declared) + " pictures its header states (at " + length +
                    "), before the range starts at " + start);
        }
        return ExportFailure(ExportStatus::NoVideoInRange, 0,
                             "the range starts at " + start +
                                 ", at or after the end of the recording (" + length + ")");
    }
    return ExportFailure(ExportStatus::NoVideoInRange, 0,
                         "no picture of the chosen channels in the range");
}

// Collects the parameter sets that stand before the first picture of a start-code delimited
// sample, each behind a fresh four-byte start code. Other units on the way are skipped, and the
// result is empty if there are none. Any codec but HEVC is read as H.264.
std::vector<uint8_t> LeadingParameterSets(AVCodecID codec, std::span<const uint8_t> sample) {
    std::vector<uint8_t> sets;
    const bool hevc = codec == AV_CODEC_ID_HEVC;
    size_t i = 0;
    const size_t n = sample.size();
    // Finds the next start code from `from`; returns the index of the NAL header byte.
    const auto nextNal = [&](size_t from) -> size_t {
        // Adding on the left keeps the test right for samples under 3 bytes, where n - 3 would
        // wrap around. A four-byte start code is found by its last three bytes.
        for (size_t k = from; k + 3 <= n; ++k) {
            if (sample[k] == 0 && sample[k + 1] == 0 && sample[k + 2] == 1) {
                return k + 3;
            }
        }
        return n;
    };
    i = nextNal(0);
    while (i < n) {
        const size_t next = nextNal(i);
        // `next` is just past the following three-byte start code, so stepping back 3 gives this
        // unit's end.
        size_t end = next == n ? n : next - 3;
        while (end > i && sample[end - 1] == 0) {
            --end;  // trailing zeros belong to the next start code
        }
        const uint8_t header = sample[i];
        // The unit type is in the low five bits for H.264 and in bits 1 to 6 for HEVC: 0x67 gives
        // 7, and 0x40 gives 32.
        const int type = hevc ? (header >> 1) & 0x3F : header & 0x1F;
        // These are SPS and PPS for H.264, and VPS, SPS and PPS for HEVC.
        const bool parameterSet = hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
        const bool picture = hevc ? type < 32 : (type >= 1 && type <= 5);
        if (picture) {
            break;
        }
        if (parameterSet && end > i) {
            static constexpr uint8_t kStart[4] = {0, 0, 0, 1};
            sets.insert(sets.end(), kStart, kStart + 4);
            sets.insert(sets.end(), sample.begin() + static_cast<ptrdiff_t>(i),
                        sample.begin() + static_cast<ptrdiff_t>(end));
        }
        i = next;
    }
    return sets;
}

// Strips line ends and zero bytes from the end only, as the payload may be padded.
std::string SentenceText(std::span<const uint8_t> text) {
    std::string sentence(reinterpret_cast<const char*>(text.data()), text.size());
    while (!sentence.empty() &&
           (sentence.back() == '\n' || sentence.back() == '\r' || sentence.back() == '\0')) {
        sentence.pop_back();
    }
    return sentence;
}

// Keeps only fixes with status A, the RMC mark for a valid position. Dropped ones leave no entry,
// so At goes on giving the last valid fix. Frames have to be added in rising order, because At
// searches the list by halving.
void TelemetryTimeline::AddText(int64_t frame, std::span<const uint8_t> text) {
    PositionFix fix;
    ParseRmcSentence(SentenceText(text).c_str(), fix);
    if (fix.status != 'A') {
        return;
    }
    // The sentence is already parsed, so the lock is held only for the append.
    std::lock_guard lock(m_lock);
    m_fixes.push_back({frame, fix});
}

// The same rising frame order is needed here.
void TelemetryTimeline::AddSensor(int64_t frame, const SensorSample& sensor) {
    std::lock_guard lock(m_lock);
    m_g.push_back({frame, sensor});
}

// Gives the latest fix and the latest sensor sample at or before `frame`, each looked up on its
// own. With entries at 10 and 20, frame 15 gets the one at 10, frame 20 the one at 20, and frame 5
// gets none. Age does not matter: an old entry holds until a newer one.
TelemetryValues TelemetryTimeline::At(int64_t frame) const {
    TelemetryValues values;
    // Held through both searches, since an append may move the lists' storage and invalidate the
    // iterators.
    std::lock_guard lock(m_lock);
    const auto fix = std::upper_bound(m_fixes.begin(), m_fixes.end(), frame,
                                      [](int64_t f, const Fix& x) { return f < x.frame; });
    if (fix != m_fixes.begin()) {
        values.hasFix = true;
        values.fix = std::prev(fix)->fix;
    }
    const auto g = std::upper_bound(m_g.begin(), m_g.end(), frame,
                                    [](int64_t f, const G& x) { return f < x.frame; });
    if (g != m_g.begin()) {
        const SensorSample& s = std::prev(g)->sensor;
        values.hasG = true;
        values.sixAxis = s.sixAxis;
        for (int a = 0; a < 3; ++a) {
            values.g[a] = s.axes6[a];
            values.raw[a] = s.axes3[a];
        }
    }
    return values;
}

// Joins bytes into little-endian 16-bit samples and appends them to `out`, even if a block ends
// inside a sample. Bytes 01 02 03 give 0x0201 and keep 03; a next block starting with 04 gives
// 0x0403. Blocks must therefore come in stream order.
void PcmAssembler::Add(std::span<const uint8_t> bytes, std::vector<int16_t>& out) {
    // Returns before bytes[0] is read and leaves a kept byte waiting.
    if (bytes.empty()) {
        return;
    }
    size_t i = 0;
    if (m_hasOdd) {
        out.push_back(static_cast<int16_t>(static_cast<uint16_t>(m_odd | (bytes[0] << 8))));
        m_hasOdd = false;
        i = 1;
    }
    const size_t whole = (bytes.size() - i) / 2;
    const size_t at = out.size();
    out.resize(at + whole);
    for (size_t k = 0; k < whole; ++k, i += 2) {
        out[at + k] = static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    // The loop took whole pairs, so at most one byte is left over.
    if (i < bytes.size()) {
        m_hasOdd = true;
        m_odd = bytes[i];
    }
}

ExportResult RunExport(const ExportRequest& request, std::stop_token stop,
                       const ExportProgress& progress) {
    if (request.sourcePath.empty() || request.target.empty()) {
        return ExportFailure(ExportStatus::InvalidRequest, 0, "no recording or no target");
    }
    if (request.mode == ExportMode::Composite) {
        // Only both sides at 0 mean the recording's size; a single 0 is refused by the lower bound
        // of 16.
        const bool source = request.width == 0 && request.height == 0;
        if (!source &&
            (request.width < 16 || request.height < 16 || request.width % 2 || request.height % 2 ||
             request.width > kMaxPictureSide || request.height > kMaxPictureSide)) {
            return ExportFailure(ExportStatus::InvalidRequest, 0,
                                 "picture sizes are even, 16 to 8192 pixels");
        }
    }
    struct stat info {};
    if (::stat(request.sourcePath.c_str(), &info) != 0) {
        const int error = errno;
        return ExportFailure(
            error == ENOENT ? ExportStatus::SourceMissing : ExportStatus::SourceUnreadable, error,
            request.sourcePath);
    }
    if (!S_ISREG(info.st_mode)) {
        return ExportFailure(ExportStatus::SourceUnreadable, EISDIR, request.sourcePath);
    }
    // Device and inode identify the file itself, so a target that reaches the recording by another
    // path or a hard link still compares equal.
    const FileIdentity recording{true, info.st_dev, info.st_ino};
    // The target folder and, for a composite, the file, before reading anything (copy mode
    // checks its files once it knows the channels).
    if (request.mode == ExportMode::Copy) {
        if (ExportResult folder = CheckFolder(request.target); folder.status != ExportStatus::Ok) {
            return folder;
        }
    } else {
        // FolderOf("out/") gives "out", so without this test the folder check could pass for a
        // target that has no file name.
        if (!request.target.empty() && request.target.back() == '/') {
            return ExportFailure(ExportStatus::InvalidRequest, EISDIR,
                                 "the target is a folder, not a file: " + request.target);
        }
        if (ExportResult folder = CheckFolder(FolderOf(request.target));
            folder.status != ExportStatus::Ok) {
            return folder;
        }
        if (ExportResult target =
                ExportFailureOf(CheckTargets({request.target}, recording, request.replaceExisting));
            target.status != ExportStatus::Ok) {
            return target;
        }
    }
    // A last look before the recording is opened; from here on the token goes to the chosen
    // export.
    if (stop.stop_requested()) {
        return ExportFailure(ExportStatus::Cancelled);
    }

    SampleSource source;
    if (!source.Open(request.sourcePath)) {
        return ExportFailure(ExportStatus::SourceUnreadable, 0,
                             "not a readable recording: " + request.sourcePath);
    }
    FrameRange range;
    // Tested first so that a false from FrameRangeFor can only mean a bad range, and the user gets
    // the right message.
    if (source.frameRate() <= 0) {
        return ExportFailure(ExportStatus::SourceUnreadable, 0,
                             "the recording states no frame rate: " + request.sourcePath);
    }
    if (!FrameRangeFor(request.fromSec, request.toSec, source.frameRate(), range)) {
        return ExportFailure(ExportStatus::InvalidRequest, 0,
                             "the range must start at 0 s or later and end after its start");
    }
    // Every picture takes a chunk of at least 8 bytes: a start beyond that many frames is past
    // the end whatever the header says, and is told without reading the file.
    if (const uint64_t bytes = source.fileSize();
        bytes > 0 && static_cast<uint64_t>(range.inFrame) > bytes / 8) {
        // A file of 8000 bytes holds at most 1000 pictures, so a start at frame 1001 ends here.
        // fromSec is a real time at this point, because an open start gives frame 0, which cannot
        // exceed the bound.
        return ExportFailure(ExportStatus::NoVideoInRange, 0,
                             "the range starts at " + SecondsText(request.fromSec, -1) +
                                 ", after the end of the recording");
    }
    if (request.mode == ExportMode::Copy) {
        return RunCopyExport(request, source, range, recording, stop, progress);
    }
    return RunCompositeExport(request, source, range, recording, stop, progress);
}

}  // namespace kestro
