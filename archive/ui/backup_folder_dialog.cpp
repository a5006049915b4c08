/*
 * Builds a fixed-size frameless dialog and keeps the backup's target folder across its runs.
 * RunModal puts the current folder into the read-only field and blocks until done() is called with
 * IDOK or IDCANCEL. The "..." button goes through OnPickFolder, which changes the folder and the
 * flag that stops RunModal from returning to the default. Folder paths are stored without a
 * trailing slash, and PickerStartFolder adds one only for the picker.
 */
#include "archive/ui/backup_folder_dialog.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <utility>

#include "controls/bgr_color.h"
#include "controls/bitmap_button_ex.h"
#include "controls/dialog_units.h"
#include "controls/ui_font.h"
#include "platform/ui/replace_question.h"

namespace kestro {

namespace {

constexpr uint32_t kBorderBgr = 0x505050;

void WhiteText(QWidget* widget) {
    QPalette palette = widget->palette();
    // A palette keeps separate colours per group, so setting one alone would let the text change
    // colour when the window loses focus or the widget is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, Qt::white);
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    widget->setPalette(palette);
}

// A picked folder without trailing slashes (the root stays "/").
QString WithoutTrailingSlash(QString folder) {
    // "/media/card//" becomes "/media/card"; the size test stops "/" from being cut to an empty
    // path.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return folder;
}

}  // namespace

QString BackupFolderDialog::SystemFolderPicker(QWidget* parent, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, QString(), startFolder,
                                             QFileDialog::ShowDirsOnly);
}

bool BackupFolderDialog::SystemReplaceQuestion(QWidget* parent, const QString& name) {
    return AskReplace(
        parent, {tr("Backup"), tr("\"%1\" is already in the target folder.\nReplace it?").arg(name),
                 tr("Replace"), tr("Cancel"),
                 QStringLiteral("QMessageBox { background-color: %1; } QLabel { color: white; }")
                     .arg(ColorFromBgr(kBackgroundBgr).name())});
}

BackupFolderDialog::BackupFolderDialog(QWidget* owner, QString defaultFolder, FolderPicker picker)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      m_defaultFolder(WithoutTrailingSlash(std::move(defaultFolder))),
      m_picker(std::move(picker)) {
    setObjectName(QString::number(kFormId));
    setModal(true);
    setFixedSize(DluToPixelsX(262), DluToPixelsY(83));
    m_targetFolder = m_defaultFolder;

    //: The same in every language.
    m_label = new QLabel(tr("Target folder :"), this);
    m_label->setObjectName(QString::number(static_cast<int>(Control::Label)));
    m_label->setGeometry(DluToPixelsX(7), DluToPixelsY(10), DluToPixelsX(200), DluToPixelsY(10));
    m_label->setFont(TahomaPointFont(8));
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    WhiteText(m_label);

    // Shows the folder only: a typed path would not be the folder the copy goes to.
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QString::number(static_cast<int>(Control::Folder)));
    m_folder->setGeometry(DluToPixelsX(7), DluToPixelsY(26), DluToPixelsX(218), DluToPixelsY(14));
    m_folder->setFont(TahomaPointFont(8));
    m_folder->setReadOnly(true);

    m_pick = new QPushButton(QStringLiteral("..."), this);
    m_pick->setObjectName(QString::number(static_cast<int>(Control::Pick)));
    m_pick->setGeometry(DluToPixelsX(230), DluToPixelsY(26), DluToPixelsX(25), DluToPixelsY(14));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then open
    // the folder picker.
    m_pick->setAutoDefault(false);
    m_pick->setFont(TahomaPointFont(8));
    // One arg() call fills both places, so %2 gives the border colour and also the background
    // while pressed.
    m_pick->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: 1px solid %2; }"
                       "QPushButton:pressed { background-color: %2; }")
            .arg(ColorFromBgr(kBackgroundBgr).name(), ColorFromBgr(kBorderBgr).name()));
    WhiteText(m_pick);
    connect(m_pick, &QPushButton::clicked, this, [this] { OnPickFolder(); });

    m_ok = new CBitmapButtonEx(this, IDOK);
    m_ok->setAccessibleName(tr("OK"));
    m_ok->LoadBitmaps(Picture::DialogOkNormal, Picture::DialogOkPressed);
    m_ok->SetHoverBitmap(Picture::DialogOkPressed);
    m_ok->move(0, DluToPixelsY(63));
    m_ok->SizeToContent();
    m_cancel = new CBitmapButtonEx(this, IDCANCEL);
    m_cancel->setAccessibleName(tr("Cancel"));
    m_cancel->LoadBitmaps(Picture::DialogCancelNormal, Picture::DialogCancelPressed);
    m_cancel->SetHoverBitmap(Picture::DialogCancelPressed);
    m_cancel->move(DluToPixelsX(131), DluToPixelsY(63));
    m_cancel->SizeToContent();
    // done() hides the dialog and makes its argument the return value of exec(), and so of
    // RunModal.
    connect(m_ok, &QAbstractButton::clicked, this, [this] { done(IDOK); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { done(IDCANCEL); });
}

int BackupFolderDialog::RunModal() {
    // Until a folder is picked the default is restored on each run, so a value written to
    // m_targetFolder without setting m_folderChosen does not survive to the display.
    if (!m_folderChosen) {
        m_targetFolder = m_defaultFolder;
    }
    m_folder->setText(m_targetFolder);
    if (QWidget* owner = parentWidget()) {
        // The owner may be a child widget, whose geometry is relative to its parent; its top-level
        // window gives the screen position that move() needs here.
        const QRect area = owner->window()->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    return exec();
}

QString BackupFolderDialog::PickerStartFolder() const {
    const QString folder = m_folderChosen ? m_targetFolder : m_defaultFolder;
    // The root already ends in "/" and stays as it is; "/home/a/Blackbox" becomes
    // "/home/a/Blackbox/".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void BackupFolderDialog::OnPickFolder() {
    // Calling an empty std::function would throw, so without a picker the button does nothing.
    if (!m_picker) {
        return;
    }
    const QString picked = m_picker(this, PickerStartFolder());
    if (picked.isEmpty()) {
        return;  // cancelled in the picker: nothing changes
    }
    // Takes effect at once: leaving the dialog with Cancel afterwards does not undo the pick, and
    // the next run proposes this folder.
    m_folderChosen = true;
    m_targetFolder = WithoutTrailingSlash(picked);
    m_folder->setText(m_targetFolder);
}

QString BackupFolderDialog::FolderText() const {
    return m_folder->text();
}

// QDialog's own reject() would end with 0, which is neither IDOK nor IDCANCEL.
void BackupFolderDialog::reject() {
    done(IDCANCEL);
}

void BackupFolderDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromBgr(kBackgroundBgr));
    painter.setPen(ColorFromBgr(kBorderBgr));
    // A one-pixel outline is drawn at x + width and y + height, so the unreduced rectangle would
    // lose its right and bottom edges outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kestro
