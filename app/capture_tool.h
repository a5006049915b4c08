// The capture command (UM_CAPTURE, from the Capture button and F10 in the card list):
// saves what the video area shows as a PNG named after the local time, "%Y%m%d_%H%M%S.png",
// in the root of the camera card (recording from the card list) or in the folder the PC list
// shows (recording from the PC list), and tells the user where it went.
//
// Rules of the location:
// - The root of the file system ("/" or "//", the whole text compared) is refused with a
//   notice. The PC list at its drive list (empty browse path) gives the location "/", so it
//   is refused the same way: nothing is written to the process's current folder.
// - PC list not listed yet (listing incomplete) or no card root: no location, no notice.
// - A location whose file path would not fit the system's path limit (PATH_MAX less room
//   for the temporary name) is refused with a notice.
// The picture is written to a temporary file in the location and renamed to its name when
// complete, so a failed write leaves no partial PNG; a file of the same name (a capture in
// the same second) is replaced. When the file cannot be written the notice says so. The
// location and the file's path are the file system's bytes (a PC folder's name need not be
// UTF-8); only the notice's text is decoded.
//
// User-interface thread only. What it needs of the window (the lists' state, the grab of the
// video area: the pixels the user sees, the notice, the clock) comes through CaptureHost,
// which the owner implements.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace kestro {

// What the capture reads of the main window and the lists.
struct CaptureState {
    uint8_t activeList = 0;        // m_activeList: 0 card list, 1 PC list
    std::string driveRoot;         // m_driveRoot, the card's root ending in "/"
    bool listingComplete = false;  // the PC list's m_listingComplete
    std::string browsePath;        // the PC list's m_browsePath; empty at the drive list
};

// Bytes a capture's full path may have: PATH_MAX less its terminator and the temporary
// file's suffix.
inline constexpr int kCaptureTemporarySuffixBytes = 16;
int CapturePathBudgetBytes();

// The root of the file system: exactly "/" or "//".
bool IsRootLocation(const std::string& location);
// "20221130_142501.png".
QString CaptureFileName(const std::tm& localTime);
// The card set-up warning: the card's root is the root of the file system. Nothing otherwise.
std::optional<QString> CardSetupWarning(bool cardKnown, const std::string& driveRoot);

struct CapturePlan {
    std::string location;  // empty: no location
    std::string filePath;  // where the picture goes (bytes); empty: nothing to write
    QString notice;        // the refusal, or the "captured" notice once the file is written
    QString failedNotice;  // instead of `notice` when the file could not be written
};
// The location, the notices and the file of a capture at `localTime`.
CapturePlan PlanCapture(const CaptureState& state, const std::tm& localTime);

// Writes `image` as PNG to `path` (bytes) through a hidden temporary file in the same
// folder (".NAME.part-XXXXXX"), flushed to the disk and renamed over `path`. False (and no
// file, an existing one untouched) when any step fails.
bool WritePngReplacing(const QImage& image, const std::string& path);

// What the capture asks of the window; the owner implements it (the tools attachment, or a
// test). User-interface thread only.
class CaptureHost {
  public:
    virtual ~CaptureHost() = default;
    virtual CaptureState State() = 0;
    virtual QImage GrabVideoArea() = 0;                // the pixels the user sees
    virtual void GiveNotice(const QString& text) = 0;  // the window's timed notice
    // The local time the file is named after (the clock's).
    virtual std::tm LocalTime();
};

class CaptureTool {
  public:
    struct Result {
        QString notice;        // the notice given; empty: none
        std::string filePath;  // the file written (bytes); empty: none
        bool written = false;
    };

    // `host` must outlive the tool.
    explicit CaptureTool(CaptureHost& host) : m_host(host) {}

    // The UM_CAPTURE handler: returns 1.
    int OnCapture();
    // One capture, with what happened.
    Result Capture();

  private:
    CaptureHost& m_host;
};

}  // namespace kestro
