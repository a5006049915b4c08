// The clip export in the main window: the In and Out marks of the seek slider (keys I, O,
// Esc and the slider's own menu), the Export button (key E) and the lists' "Export clip..."
// entries. The user confirms the clip in ExportDialog (folder $HOME/Blackbox until another is
// chosen, remembered in the settings with the other choices); the export then runs on its
// worker thread behind an ExportProgressBox over the list column that can cancel it, while
// the window keeps playing and keeps its keys. A failure is reported in a timed notice with
// its reason, and so is a success with a warning (a recording that breaks off, exported up
// to the break); a cancel in a passing notice "Export cancelled".
//
// The channels the dialog offers are those the recording's header holds, read when the
// dialog opens (a row not played yet has no inventory in the lists). The recording's path
// stays the file system's bytes from the list to the request.
//
// Which recording: the one playing, else the selected row of the list shown (the lists' menu
// entries: the row of that list). The marks are what is playing's (NowPlaying: set at the
// slider's thumb, kept as frames of the recording they were set in, drawn by the slider);
// in frames of the recording playing, turned into seconds with its frame rate, they make the
// range only for the recording playing; otherwise, and without marks, the whole recording
// is exported. While the slider spans a trip a mark in an earlier recording of the trip is
// the start of the one playing, one in a later recording past its end. Another recording
// opened (not the same trip playing on) and Esc clear the marks.
//
// What it needs of the main window comes through ExportHost, which the owner implements, so
// it runs without the view.
// User-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "export/ui/export_dialog.h"

class QSettings;
class QWidget;

namespace kestro {

class CMySliderCtrl;
class ExportProgressBox;
class NowPlaying;

// A recording the export may take.
struct ExportChoice {
    std::string path;      // the file system's bytes
    uint8_t channels = 0;  // bit c: channel c present as the lists know it; 0 unknown
    bool playing = false;  // it is the recording playing (the marks are its)
};

// Where the request came from: the window (button, key E) or a list's menu.
enum class ExportOrigin { Window, CardList, PcList };

// What the export asks of the main window; the owner implements it (the tools attachment).
// User-interface thread only.
class ExportHost {
  public:
    virtual ~ExportHost() = default;
    // The recording to export for `origin`; nothing when there is none.
    virtual std::optional<ExportChoice> ChooseRecording(ExportOrigin origin) = 0;
    // Frames per second of the recording playing (the marks' unit); 0 unknown.
    virtual int FrameRate() = 0;
    // The viewer's speed unit.
    virtual bool SpeedInKmh() = 0;
    virtual void GiveNotice(const QString& text) = 0;  // the window's timed notice
    // A notice that passes without holding playback or the keys.
    virtual void PassNotice(const QString& text) = 0;
    // Where the progress box goes: the list column, in screen coordinates (empty: over the
    // window).
    virtual QRect ProgressArea() = 0;
};

struct ExportOptions {
    QString defaultFolder;  // empty: $HOME/Blackbox
    // The INI file the dialog's choices are kept in (the viewer's profile); empty: the
    // application's settings.
    QString settingsFile;
    ExportDialog::FolderPicker picker = ExportDialog::SystemFolderPicker;
    ExportDialog::ReplaceQuestion replaceQuestion = ExportDialog::SystemReplaceQuestion;
};

class ExportAttachment : public QObject {
    Q_OBJECT

  public:
    // `owner`: the window the dialog and the progress box belong to (the main view); the
    // marks are `now`'s, set at `seekSlider`'s thumb.
    ExportAttachment(QWidget* owner, CMySliderCtrl& seekSlider, NowPlaying& now, ExportHost& host,
                     ExportOptions options = {});
    // Cancels a running export (its temporary files are removed) and waits for its thread.
    ~ExportAttachment() override;

    // Keys I, O and Esc (outside full screen).
    void SetInMark();
    void SetOutMark();
    void ClearMarks();

    // The Export button, key E and the lists' menu entries.
    void ExportRecording(ExportOrigin origin);

    // What the dialog is opened with for `choice`: its path, the channels its header holds
    // (the choice's when the file cannot be read, all four when neither is known), the marks
    // as seconds when it is the recording playing, the speed unit.
    ExportSource SourceFor(const ExportChoice& choice) const;

    ExportDialog& Dialog() { return *m_dialog; }
    // The box of the running or last export; null before the first.
    ExportProgressBox* ProgressBox() const;
    bool ExportRunning() const;
    std::optional<ExportResult> LastResult() const { return m_lastResult; }

  private:
    void OnEnded(const ExportResult& result);

    QWidget* const m_owner;
    CMySliderCtrl& m_seek;
    NowPlaying& m_now;
    ExportHost& m_host;
    std::unique_ptr<QSettings> m_settings;   // the dialog's (it keeps a reference)
    QPointer<ExportDialog> m_dialog;         // lives as long as this object
    QPointer<ExportProgressBox> m_progress;  // made for the first export, then reused
    std::optional<ExportRequest> m_pending;  // the dialog's confirmed request
    std::optional<ExportResult> m_lastResult;
};

// $HOME/Blackbox.
QString DefaultExportFolder();

// The channels of the recording at `path` as the export reads them (bit c: video stream c),
// from its header; 0 when it cannot be opened.
uint8_t RecordingChannelMask(const std::string& path);

}  // namespace kestro
