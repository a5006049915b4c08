/*
 * Turns an export's result into one line of text and derives the names of the output files from
 * the recording's path. The name functions build strings only, except FreeClipName, which also
 * looks into the target folder.
 */
#include "export/export_request.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kestro {

namespace {

// No default case, so a compiler that checks enum switches can report a status without a text; a
// value outside the enum falls through to "failed".
const char* StatusText(ExportStatus status) {
    switch (status) {
        case ExportStatus::Ok:
            return "";
        case ExportStatus::Cancelled:
            return "cancelled";
        case ExportStatus::InvalidRequest:
            return "invalid request";
        case ExportStatus::SourceMissing:
            return "recording not found";
        case ExportStatus::SourceUnreadable:
            return "cannot read the recording";
        case ExportStatus::SourceDamaged:
            return "the recording is damaged";
        case ExportStatus::NoVideoInRange:
            return "no video in the range";
        case ExportStatus::TargetFolderMissing:
            return "the target folder does not exist";
        case ExportStatus::TargetNotWritable:
            return "cannot write to the target folder";
        case ExportStatus::DiskFull:
            return "the disk is full";
        case ExportStatus::PathTooLong:
            return "the target path is too long";
        case ExportStatus::WriteFailed:
            return "writing failed";
        case ExportStatus::EncoderMissing:
            return "an encoder is missing from FFmpeg";
        case ExportStatus::EncodeFailed:
            return "encoding failed";
        case ExportStatus::TargetExists:
            return "a file of that name exists already";
    }
    return "failed";
}

}  // namespace

// Appends only the parts that are set. DiskFull with detail "/clips/a.mp4" and ENOSPC gives "the
// disk is full: /clips/a.mp4 (No space left on device)".
std::string ExportFailureReason(const ExportResult& result) {
    if (result.status == ExportStatus::Ok) {
        return {};
    }
    std::string text = StatusText(result.status);
    if (!result.detail.empty()) {
        text += ": " + result.detail;
    }
    if (result.systemError != 0) {
        text += " (";
        text += std::strerror(result.systemError);
        text += ")";
    }
    return text;
}

// The folder goes first, so that a dot in a folder name is not taken for the extension:
// "/v1.2/trip" gives "trip". Only the last extension is cut, and a leading dot stays: ".trip" is
// unchanged.
std::string RecordingBaseName(const std::string& path) {
    std::string name = path;
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

std::string ProposedClipName(const std::string& recordingPath) {
    return RecordingBaseName(recordingPath) + "_clip.mp4";
}

// The name is only found, not reserved: another program can still take it before the export does.
// An empty folder means the current directory.
std::string FreeClipName(const std::string& folder, const std::string& recordingPath) {
    const std::string base = RecordingBaseName(recordingPath) + "_clip";
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string name = base + ".mp4";
    // Each pass tests the name built by the pass before: with "X_clip.mp4" taken, n = 2 builds
    // "X_clip-2.mp4" and n = 3 tests it. An lstat error other than ENOENT counts as taken.
    for (int n = 2; n < 10000; ++n) {
        struct stat info {};
        // lstat: a dangling link still holds the name.
        if (::lstat((prefix + name).c_str(), &info) != 0 && errno == ENOENT) {
            return name;
        }
        name = base + "-" + std::to_string(n) + ".mp4";
    }
    return name;
}

std::string ChannelFileName(const std::string& base, int channel) {
    return base + "_ch" + std::to_string(channel) + ".mp4";
}

std::string GpxFileName(const std::string& base) {
    return base + ".gpx";
}

}  // namespace kestro
