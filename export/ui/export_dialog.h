// The Export dialog: where a clip of the playing recording goes and how it is made. Target
// folder (remembered), file name (proposed from the recording's: the first of
// "NAME_clip.mp4", "NAME_clip-2.mp4", ... free in the folder, proposed again when the folder
// changes unless the user typed a name), mode, channels (those the recording holds), layout,
// size, overlay items and sound, white on the dark dialog grey. It reads the recording and
// range it is given and hands back an ExportRequest; it starts nothing itself
// (ExportProgressBox runs the export). When a file the export would write exists already,
// the user is asked first (Replace / Cancel, Cancel the default); Replace sets the request's
// replaceExisting.
//
// Paths are the file system's bytes: a recording whose name is not UTF-8 (a PC file) keeps
// its name from the list to the request, and so does the proposed name made from it.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/export_request.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;

namespace kestro {

// What the dialog is opened for.
struct ExportSource {
    std::string recordingPath;       // the file system's bytes
    uint8_t channelsPresent = 0x0F;  // bit c: the recording holds channel c
    double fromSec = kRangeOpen;     // the In mark, or none
    double toSec = kRangeOpen;       // the Out mark, or none
    bool speedInKmh = true;          // the viewer's unit
};

// The files of `request` that exist already (names in the target folder, in the order the
// export writes them): composite, the MP4; copy, NAME_chN.mp4 of the chosen channels (those
// in `channelsPresent` when the request names none) and NAME.gpx. A name taken by anything
// (a folder, a dangling link) counts.
std::vector<std::string> ExistingExportTargets(const ExportRequest& request,
                                               uint8_t channelsPresent);

class ExportDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr uint32_t kBackgroundBgr = 0x313131;

    // Asks the user for an existing folder, starting in `startFolder`; empty when the user
    // cancels.
    using FolderPicker = std::function<QString(QWidget* parent, const QString& startFolder)>;
    static QString SystemFolderPicker(QWidget* parent, const QString& startFolder);
    // Asks whether the files `names` (in the target folder) may be replaced: true for
    // Replace.
    using ReplaceQuestion = std::function<bool(QWidget* parent, const QStringList& names)>;
    // A question box on the dark dialog grey with Replace and Cancel (the default; Esc).
    static bool SystemReplaceQuestion(QWidget* parent, const QStringList& names);

    // `settings` keeps the folder and the choices between exports (group "Export");
    // `defaultFolder` is proposed until a folder has been chosen ($HOME/Blackbox).
    ExportDialog(QWidget* owner, QSettings& settings, QString defaultFolder,
                 FolderPicker picker = SystemFolderPicker,
                 ReplaceQuestion replaceQuestion = SystemReplaceQuestion);

    // Fills the controls for `source`: remembered choices, the proposed file name, the
    // channels present (all of them ticked), the range.
    void SetSource(const ExportSource& source);
    // Shows the dialog modally, centred over its owner's window: Accepted or Rejected.
    int RunModal();
    // The request the controls describe now.
    ExportRequest Request() const;
    // The message shown when the controls describe no possible export (empty when fine).
    QString Problem() const;

    QString TargetFolder() const { return m_targetFolder; }
    // The composite's file name as entered (also while the copy mode shows its files).
    QString ClipName() const;
    // The target folder as the file system's bytes.
    std::string TargetFolderBytes() const;
    QLineEdit* FolderEdit() const { return m_folder; }
    QLineEdit* NameEdit() const { return m_name; }
    QPushButton* PickButton() const { return m_pick; }
    QComboBox* ModeBox() const { return m_mode; }
    QComboBox* LayoutBox() const { return m_layout; }
    QComboBox* SizeBox() const { return m_size; }
    QCheckBox* ChannelBox(int channel) const { return m_channels[channel]; }
    QCheckBox* OverlayBox(int item) const { return m_overlay[item]; }  // time, speed, g, position
    QCheckBox* SoundBox() const { return m_sound; }
    QLabel* RangeLabel() const { return m_range; }
    QLabel* ProblemLabel() const { return m_problem; }
    QPushButton* ExportButton() const { return m_export; }
    QPushButton* CancelButton() const { return m_cancel; }

    // "...": the picker, and the picked folder taken when the user chose one.
    void OnPickFolder();
    // Export: the request is kept and remembered when it is possible.
    void OnExport();

  signals:
    // The user confirmed a possible export (before the dialog closes).
    void ExportRequested(const kestro::ExportRequest& request);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Retranslate();
    // Proposes the free clip name in the target folder, unless the user typed a name.
    void ProposeClipName();
    // The composite's file name as bytes: the proposal's own bytes while the field shows it.
    std::string ClipNameBytes() const;
    void UpdateEnabled();
    void Remember() const;
    void Restore();

    QSettings& m_settings;
    const QString m_defaultFolder;
    const FolderPicker m_picker;
    ExportSource m_source;
    QString m_targetFolder;
    const ReplaceQuestion m_replaceQuestion;
    QString m_clipName;           // the composite's name while the field shows the copy's
    bool m_nameShowsClip = true;  // the name field holds the composite's name
    bool m_nameTyped = false;     // the user typed the composite's name since SetSource
    std::string m_proposedBytes;  // the proposed name as the file system's bytes
    QString m_proposedText;       // the proposed name as shown

    QLabel* m_title = nullptr;
    QLabel* m_range = nullptr;
    QLabel* m_folderLabel = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_pick = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_modeLabel = nullptr;
    QComboBox* m_mode = nullptr;
    QLabel* m_channelLabel = nullptr;
    QGridLayout* m_channelGrid = nullptr;
    QCheckBox* m_channels[4] = {};
    QLabel* m_layoutLabel = nullptr;
    QComboBox* m_layout = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QComboBox* m_size = nullptr;
    QLabel* m_overlayLabel = nullptr;
    QCheckBox* m_overlay[4] = {};
    QCheckBox* m_sound = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace kestro

Q_DECLARE_METATYPE(kestro::ExportRequest)
