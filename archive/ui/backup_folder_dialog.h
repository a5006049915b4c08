// BackupFolderDialog (form 319): the backup's target folder, confirmed by the user before a copy.
// A label, the folder (shown, not editable), "..." to pick another folder, and OK and
// Cancel picture buttons on the dark dialog grey. The dialog lives as long as its owner
// keeps it, so the picked folder stays proposed for the next backup.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestro {

class CBitmapButtonEx;

class BackupFolderDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kFormId = 319;
    // Its controls.
    enum class Control : int {
        Folder = 1072,  // the folder's text
        Label = 1073,   // "Target folder :"
        Pick = 1637,    // "...": the folder picker
    };
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr uint32_t kBackgroundBgr = 0x313131;

    // Asks the user for an existing folder, starting in `startFolder`; empty when the user
    // cancels.
    using FolderPicker = std::function<QString(QWidget* parent, const QString& startFolder)>;
    static QString SystemFolderPicker(QWidget* parent, const QString& startFolder);
    // Asks whether the file `name`, already in the target folder, may be replaced by the
    // copy: true for Replace.
    using ReplaceQuestion = std::function<bool(QWidget* parent, const QString& name)>;
    // A question box on the dark dialog grey with Replace and Cancel (the default; Esc).
    static bool SystemReplaceQuestion(QWidget* parent, const QString& name);

    // `defaultFolder`: proposed until a folder has been picked ($HOME/Blackbox).
    BackupFolderDialog(QWidget* owner, QString defaultFolder,
                       FolderPicker picker = SystemFolderPicker);

    // Shows the dialog modally, centred over its owner's window: IDOK or IDCANCEL.
    int RunModal();
    // The "..." button: the picker, and the picked folder taken when the user chose one.
    void OnPickFolder();
    // Where the picker starts: the picked folder or the default, with a trailing "/".
    QString PickerStartFolder() const;

    QString FolderText() const;  // what the folder's text shows
    QLabel* Label() const { return m_label; }
    QLineEdit* FolderEdit() const { return m_folder; }
    QPushButton* PickButton() const { return m_pick; }
    CBitmapButtonEx* OkButton() const { return m_ok; }
    CBitmapButtonEx* CancelButton() const { return m_cancel; }

    // The target folder, kept between backups; the default until one is picked.
    QString m_targetFolder;
    bool m_folderChosen = false;

    // Escape or closing: ends without a copy.
    void reject() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const QString m_defaultFolder;
    const FolderPicker m_picker;
    QLabel* m_label = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_pick = nullptr;
    CBitmapButtonEx* m_ok = nullptr;
    CBitmapButtonEx* m_cancel = nullptr;
};

}  // namespace kestro
