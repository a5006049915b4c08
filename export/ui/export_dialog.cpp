/*
 * Asks the user what to export and where, and emits ExportRequested with the finished request.
 * SetSource comes before RunModal: it loads the saved choices, proposes a clip name and shows the
 * channels the recording has. A change of mode goes through UpdateEnabled, which switches the name
 * field between the clip's name and the copy's file names. OnExport checks the choices with
 * Problem, collects them with Request, asks before files are replaced, and then saves the choices,
 * emits the request and closes the dialog.
 */
#include "export/ui/export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>

#include <sys/stat.h>

#include <cmath>
#include <utility>

#include "controls/bgr_color.h"
#include "controls/ui_font.h"
#include "platform/ui/replace_question.h"

namespace kestro {

namespace {

// Colours are written blue, green, red: 0x4F8FFF below is red FF, green 8F, blue 4F.
constexpr uint32_t kBorderBgr = 0x505050;
constexpr uint32_t kFieldBgr = 0x1B1B1B;
constexpr uint32_t kProblemBgr = 0x4F8FFF;  // orange
constexpr uint32_t kCheckedBgr = 0xC2784A;  // the progress bar's blue
constexpr int kDialogWidth = 470;

// Settings of the dialog, in group "Export".
const QString kFolderKey = QStringLiteral("Export/folder");
// Mode, layout and size are saved as list positions, so reordering the entries of those lists
// would change what existing settings mean.
const QString kModeKey = QStringLiteral("Export/mode");
const QString kLayoutKey = QStringLiteral("Export/layout");
const QString kSizeKey = QStringLiteral("Export/size");
const QString kOverlayKey = QStringLiteral("Export/overlay");
const QString kSoundKey = QStringLiteral("Export/sound");

struct SizeChoice {
    int width;
    int height;
};
// Same order as the entries of m_size. 0 x 0 stands for the entry "Source".
constexpr SizeChoice kSizes[] = {{1280, 720}, {1920, 1080}, {0, 0}};

QString WithoutTrailingSlash(QString folder) {
    // Stops at one character so that the root folder stays "/".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return folder;
}

// "1:05.5" for 65.5 s.
QString ClockText(double seconds) {
    // Rounds to tenths before splitting, so 59.96 s becomes "1:00.0" and not "0:60.0". Minutes run
    // on past an hour: 3725 s reads "62:05.0".
    const int tenths = static_cast<int>(std::lround(seconds * 10));
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

// For display only: decoding can lose bytes that are not valid in the file name encoding, so paths
// are built from the bytes themselves.
QString ShownName(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool NameTaken(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone still counts as taken.
    return ::lstat(path.c_str(), &info) == 0;
}

// Both paths name one file (a link or another spelling counts).
bool SameFile(const std::string& a, const std::string& b) {
    // stat follows links, so a link to the recording is recognised. When either path cannot be
    // read, for instance because the clip does not exist yet, the answer is false.
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool EndsWithMp4(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) {
        // Lower-cases ASCII letters only, whatever the locale, so "clip.MP4" counts as well.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return end == ".mp4";
}

}  // namespace

// Returns bare names without the folder, ready for the replace question, in the order channels
// then GPX. A channelMask of 0 means the channels present: with 0b0101 present, the files of
// channels 0 and 2 and the GPX file are looked up. A composite has the one file named by
// request.target.
std::vector<std::string> ExistingExportTargets(const ExportRequest& request,
                                               uint8_t channelsPresent) {
    std::vector<std::string> existing;
    if (request.mode == ExportMode::Composite) {
        if (NameTaken(request.target)) {
            const size_t slash = request.target.rfind('/');
            existing.push_back(slash == std::string::npos ? request.target
                                                          : request.target.substr(slash + 1));
        }
        return existing;
    }
    const std::string base = RecordingBaseName(request.sourcePath);
    const uint8_t chosen = request.channelMask != 0 ? request.channelMask : channelsPresent;
    std::vector<std::string> names;
    for (int c = 0; c < 4; ++c) {
        if (chosen >> c & 1) {
            names.push_back(ChannelFileName(base, c));
        }
    }
    names.push_back(GpxFileName(base));
    for (const std::string& name : names) {
        if (NameTaken(InFolder(request.target, name))) {
            existing.push_back(name);
        }
    }
    return existing;
}

// An empty result means the user cancelled, which OnPickFolder takes as no change.
QString ExportDialog::SystemFolderPicker(QWidget* parent, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, QString(), startFolder,
                                             QFileDialog::ShowDirsOnly);
}

// Expects at least one name; OnExport asks only when it found some. One name gets a sentence of
// its own, several are listed one per line.
bool ExportDialog::SystemReplaceQuestion(QWidget* parent, const QStringList& names) {
    const QString text =
        names.size() == 1
            ? tr("\"%1\" is already in the target folder.\nReplace it?").arg(names.first())
            : tr("These files are already in the target folder:\n%1\nReplace them?")
                  .arg(names.join(QLatin1Char('\n')));
    // The dialog's look (its style sheet reaches the box as its child) on its grey.
    return AskReplace(parent, {tr("Export clip"), text, tr("Replace"), tr("Cancel"),
                               QStringLiteral("QMessageBox { background-color: %1; }")
                                   .arg(ColorFromBgr(kBackgroundBgr).name())});
}

// `settings` is held by reference and must outlive the dialog. m_targetFolder is copied from
// m_defaultFolder, so m_defaultFolder has to stay declared before it in the class.
ExportDialog::ExportDialog(QWidget* owner, QSettings& settings, QString defaultFolder,
                           FolderPicker picker, ReplaceQuestion replaceQuestion)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      m_settings(settings),
      m_defaultFolder(WithoutTrailingSlash(std::move(defaultFolder))),
      m_picker(std::move(picker)),
      m_targetFolder(m_defaultFolder),
      m_replaceQuestion(std::move(replaceQuestion)) {
    setModal(true);
    setFont(TahomaPointFont(9));
    setStyleSheet(
        QStringLiteral(
            "QLabel, QCheckBox { color: white; background: transparent; }"
            "QLineEdit, QComboBox { background-color: %1; color: white; border: 1px solid %2;"
            " padding: 2px; }"
            "QLineEdit:disabled, QComboBox:disabled, QCheckBox:disabled { color: #777777; }"
            "QComboBox QAbstractItemView { background-color: %1; color: white;"
            " selection-background-color: %2; }"
            "QPushButton { background-color: %3; color: white; border: 1px solid %2;"
            " padding: 4px 14px; }"
            "QPushButton:pressed, QPushButton:hover { background-color: %2; }"
            "QPushButton:default { border: 1px solid #9a9a9a; }"
            "QCheckBox::indicator { width: 11px; height: 11px; border: 1px solid #9a9a9a;"
            " background-color: %1; }"
            "QCheckBox::indicator:checked { background-color: %4; }"
            "QCheckBox::indicator:disabled { border: 1px solid %2; }"
            "QCheckBox::indicator:checked:disabled { background-color: %2; }")
            .arg(ColorFromBgr(kFieldBgr).name(), ColorFromBgr(kBorderBgr).name(),
                 ColorFromBgr(kBackgroundBgr).name(), ColorFromBgr(kCheckedBgr).name()));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(7);
    int row = 0;

    m_title = new QLabel(this);
    m_title->setFont(TahomaFont(16, QFont::Bold));
    grid->addWidget(m_title, row++, 0, 1, 3);
    m_range = new QLabel(this);
    grid->addWidget(m_range, row++, 0, 1, 3);

    m_folderLabel = new QLabel(this);
    m_folder = new QLineEdit(this);
    m_folder->setReadOnly(true);  // the folder comes from the picker only
    m_pick = new QPushButton(QStringLiteral("..."), this);
    // QDialog makes an auto-default button the default one while it has the focus. With this off
    // here and on Cancel, Enter keeps meaning Export.
    m_pick->setAutoDefault(false);
    connect(m_pick, &QPushButton::clicked, this, [this] { OnPickFolder(); });
    grid->addWidget(m_folderLabel, row, 0);
    grid->addWidget(m_folder, row, 1);
    grid->addWidget(m_pick, row++, 2);

    m_nameLabel = new QLabel(this);
    m_name = new QLineEdit(this);
    grid->addWidget(m_nameLabel, row, 0);
    grid->addWidget(m_name, row++, 1, 1, 2);

    m_modeLabel = new QLabel(this);
    m_mode = new QComboBox(this);
    // The texts stay empty until Retranslate fills them in by position; the item data carries the
    // mode that Request and UpdateEnabled read.
    m_mode->addItem(QString(), static_cast<int>(ExportMode::Copy));
    m_mode->addItem(QString(), static_cast<int>(ExportMode::Composite));
    grid->addWidget(m_modeLabel, row, 0);
    grid->addWidget(m_mode, row++, 1, 1, 2);

    m_channelLabel = new QLabel(this);
    // Two a row, as the overlay's items: four in one row do not fit in every language.
    m_channelGrid = new QGridLayout;
    for (int c = 0; c < 4; ++c) {
        m_channels[c] = new QCheckBox(this);
        m_channelGrid->addWidget(m_channels[c], c / 2, c % 2);
        connect(m_channels[c], &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    }
    grid->addWidget(m_channelLabel, row, 0, Qt::AlignTop);
    grid->addLayout(m_channelGrid, row++, 1, 1, 2);

    m_layoutLabel = new QLabel(this);
    m_layout = new QComboBox(this);
    m_layout->addItem(QString(), static_cast<int>(ExportLayout::Grid));
    m_layout->addItem(QString(), static_cast<int>(ExportLayout::Side));
    m_layout->addItem(QString(), static_cast<int>(ExportLayout::Single));
    grid->addWidget(m_layoutLabel, row, 0);
    grid->addWidget(m_layout, row++, 1, 1, 2);

    m_sizeLabel = new QLabel(this);
    m_size = new QComboBox(this);
    for (int i = 0; i < 3; ++i) {
        m_size->addItem(QString(), i);
    }
    grid->addWidget(m_sizeLabel, row, 0);
    grid->addWidget(m_size, row++, 1, 1, 2);

    m_overlayLabel = new QLabel(this);
    auto* overlay = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        m_overlay[i] = new QCheckBox(this);
        overlay->addWidget(m_overlay[i], i / 2, i % 2);
    }
    grid->addWidget(m_overlayLabel, row, 0, Qt::AlignTop);
    grid->addLayout(overlay, row++, 1, 1, 2);

    m_sound = new QCheckBox(this);
    grid->addWidget(m_sound, row++, 1, 1, 2);

    m_problem = new QLabel(this);
    m_problem->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(ColorFromBgr(kProblemBgr).name()));
    m_problem->setWordWrap(true);
    grid->addWidget(m_problem, row++, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_export = new QPushButton(this);
    m_export->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_export);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, row++, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Connected only now because adding the first item to a list already changes its index, and
    // UpdateEnabled would then reach widgets not yet built.
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    connect(m_layout, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { m_problem->clear(); });
    // Only the user's typing (never the proposals set here) makes the name the user's.
    connect(m_name, &QLineEdit::textEdited, this, [this] {
        // In copy mode the field shows file names rather than the clip's name, so editing there
        // must not count as naming the clip.
        if (m_nameShowsClip) {
            m_nameTyped = true;
        }
    });

    // At least this wide; wider when a language's texts need it (nothing is cut).
    setMinimumWidth(kDialogWidth);
    // Texts first, then the saved choices, then the enabled state that follows from the restored
    // mode.
    Retranslate();
    Restore();
    UpdateEnabled();
}

// Sets the texts that depend on the language or on m_source, so SetSource calls it as well as a
// language change. The positions used here must match the order in which the constructor adds the
// entries.
void ExportDialog::Retranslate() {
    m_title->setText(tr("Export clip"));
    m_folderLabel->setText(tr("Target folder:"));
    m_nameLabel->setText(tr("File name:"));
    m_modeLabel->setText(tr("Mode:"));
    m_mode->setItemText(0, tr("Original video, one file per channel (lossless)"));
    m_mode->setItemText(1, tr("All channels in one video"));
    m_channelLabel->setText(tr("Channels:"));
    for (int c = 0; c < 4; ++c) {
        m_channels[c]->setText(tr("Channel %1").arg(c + 1));
    }
    m_layoutLabel->setText(tr("Layout:"));
    m_layout->setItemText(0, tr("2 x 2 as on screen"));
    m_layout->setItemText(1, tr("Side by side"));
    m_layout->setItemText(2, tr("One channel"));
    m_sizeLabel->setText(tr("Size:"));
    m_size->setItemText(0, QStringLiteral("1280 x 720"));
    m_size->setItemText(1, QStringLiteral("1920 x 1080"));
    m_size->setItemText(2, tr("Source"));
    m_overlayLabel->setText(tr("Overlay:"));
    m_overlay[0]->setText(tr("Date and time"));
    // The unit follows the source's setting, which is also passed on in the request.
    m_overlay[1]->setText(
        tr("Speed (%1)").arg(m_source.speedInKmh ? QStringLiteral("km/h") : QStringLiteral("mph")));
    m_overlay[2]->setText(tr("G values"));
    m_overlay[3]->setText(tr("Position"));
    m_sound->setText(tr("Sound"));
    m_export->setText(tr("Export"));
    m_cancel->setText(tr("Cancel"));

    const bool hasFrom = m_source.fromSec != kRangeOpen;
    const bool hasTo = m_source.toSec != kRangeOpen;
    if (!hasFrom && !hasTo) {
        m_range->setText(tr("Range: the whole recording"));
    } else if (!hasTo) {
        m_range->setText(tr("Range: from %1 to the end").arg(ClockText(m_source.fromSec)));
    } else {
        // An open start counts as second 0. From 65.5 to 80 the line reads "1:05.5 to 1:20.0 (14.5
        // s)".
        const double from = hasFrom ? m_source.fromSec : 0.0;
        m_range->setText(tr("Range: %1 to %2 (%3 s)")
                             .arg(ClockText(from), ClockText(m_source.toSec),
                                  QString::number(m_source.toSec - from, 'f', 1)));
    }
    if (!m_problem->text().isEmpty()) {
        m_problem->setText(Problem());
    }
    // Needed here because the copy's file names in the name field are a translated text too.
    UpdateEnabled();
}

void ExportDialog::changeEvent(QEvent* event) {
    // Other change events, such as those for the font and style sheet set in the constructor, come
    // before the labels exist and must not reach Retranslate.
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QDialog::changeEvent(event);
}

void ExportDialog::Restore() {
    m_targetFolder = WithoutTrailingSlash(m_settings.value(kFolderKey, m_defaultFolder).toString());
    // An empty saved folder falls back to the default one, like a missing setting.
    if (m_targetFolder.isEmpty()) {
        m_targetFolder = m_defaultFolder;
    }
    m_folder->setText(m_targetFolder);
    // Clamped because the settings file may hold a number outside the list. Setting the mode can
    // already trigger UpdateEnabled through its signal.
    m_mode->setCurrentIndex(std::clamp(m_settings.value(kModeKey, 0).toInt(), 0, 1));
    m_layout->setCurrentIndex(std::clamp(m_settings.value(kLayoutKey, 0).toInt(), 0, 2));
    m_size->setCurrentIndex(std::clamp(m_settings.value(kSizeKey, 0).toInt(), 0, 2));
    // One bit per box in the order of m_overlay; the default 0b0011 ticks date and time and speed.
    const int overlay = m_settings.value(kOverlayKey, 0b0011).toInt();
    for (int i = 0; i < 4; ++i) {
        m_overlay[i]->setChecked(overlay >> i & 1);
    }
    m_sound->setChecked(m_settings.value(kSoundKey, true).toBool());
}

// Called from OnExport once the export is settled, so a cancelled dialog leaves the saved choices
// as they were. Channels and clip name are not saved, since SetSource derives them from the
// recording.
void ExportDialog::Remember() const {
    m_settings.setValue(kFolderKey, m_targetFolder);
    m_settings.setValue(kModeKey, m_mode->currentIndex());
    m_settings.setValue(kLayoutKey, m_layout->currentIndex());
    m_settings.setValue(kSizeKey, m_size->currentIndex());
    int overlay = 0;
    for (int i = 0; i < 4; ++i) {
        // Date and time with position gives bits 0 and 3, stored as 9.
        overlay |= m_overlay[i]->isChecked() ? 1 << i : 0;
    }
    m_settings.setValue(kOverlayKey, overlay);
    m_settings.setValue(kSoundKey, m_sound->isChecked());
    m_settings.sync();
}

// The order matters: Restore sets the folder in which ProposeClipName looks for a free name, and
// m_nameTyped must be cleared first or the name typed for the previous recording would stay.
void ExportDialog::SetSource(const ExportSource& source) {
    m_source = source;
    Restore();
    m_nameTyped = false;
    ProposeClipName();
    // Only the channels present, ticked, filling the grid's places in order.
    int place = 0;
    for (int c = 0; c < 4; ++c) {
        const bool present = source.channelsPresent >> c & 1;
        // Taken out of the grid before being placed again, because its place may differ from the
        // last recording's. With channels 0 and 2 present, they get places 0 and 1, side by side
        // in the first row.
        m_channelGrid->removeWidget(m_channels[c]);
        if (present) {
            m_channelGrid->addWidget(m_channels[c], place / 2, place % 2);
            ++place;
        }
        m_channels[c]->setVisible(present);
        // Absent channels are hidden and unticked.
        m_channels[c]->setChecked(present);
    }
    m_problem->clear();
    Retranslate();
    // Comes last, since the size needed depends on the texts and on which boxes are visible.
    adjustSize();
}

// Brings the widgets in line with the chosen mode; safe to call repeatedly, because the name is
// swapped only when the mode differs from what m_nameShowsClip records. Sound and channels stay
// available in both modes.
void ExportDialog::UpdateEnabled() {
    const bool composite = m_mode->currentData().toInt() == static_cast<int>(ExportMode::Composite);
    m_layout->setEnabled(composite);
    m_size->setEnabled(composite);
    for (QCheckBox* box : m_overlay) {
        box->setEnabled(composite);
    }
    // The name field holds the clip's name in composite mode and shows the files of the
    // copy otherwise (the copy's files are named after the recording).
    if (composite != m_nameShowsClip) {
        if (composite) {
            m_name->setText(m_clipName);
        } else {
            // The clip's name must be saved before the copy's file names overwrite the field
            // below; returning to composite mode puts it back.
            m_clipName = m_name->text();
        }
        m_nameShowsClip = composite;
    }
    m_name->setEnabled(composite);
    if (!composite) {
        const QString base = ShownName(RecordingBaseName(m_source.recordingPath));
        // Set on each call in copy mode, so the text follows a new recording or language. arg
        // replaces both %1 with the base name.
        m_name->setText(tr("%1_ch0.mp4 ... and %1.gpx").arg(base));
    }
}

int ExportDialog::RunModal() {
    if (QWidget* owner = parentWidget()) {
        // The owner may be a widget inside a window, so the dialog is centred on the whole window.
        const QRect area = owner->window()->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    return exec();
}

// Reads the current choices without checking them; Problem and OnExport both use it, so what is
// checked is built the same way as what is sent. replaceExisting is left for OnExport to set.
ExportRequest ExportDialog::Request() const {
    ExportRequest request;
    request.sourcePath = m_source.recordingPath;
    request.fromSec = m_source.fromSec;
    request.toSec = m_source.toSec;
    request.speedInKmh = m_source.speedInKmh;
    request.mode = static_cast<ExportMode>(m_mode->currentData().toInt());
    request.channelMask = 0;
    for (int c = 0; c < 4; ++c) {
        // A channel needs both its bit in the source and its tick: channels 0 and 2 give mask
        // 0b0101.
        if ((m_source.channelsPresent >> c & 1) && m_channels[c]->isChecked()) {
            request.channelMask |= static_cast<uint8_t>(1u << c);
        }
    }
    request.layout = static_cast<ExportLayout>(m_layout->currentData().toInt());
    // Guards the table against the index -1 of a list without a selection.
    const SizeChoice size = kSizes[std::clamp(m_size->currentIndex(), 0, 2)];
    request.width = size.width;
    request.height = size.height;
    request.overlay = ExportOverlay{m_overlay[0]->isChecked(), m_overlay[1]->isChecked(),
                                    m_overlay[2]->isChecked(), m_overlay[3]->isChecked()};
    request.sound = m_sound->isChecked();
    const std::string folder = TargetFolderBytes();
    if (request.mode == ExportMode::Copy) {
        // A copy's target is the folder; a composite's is the path of one file.
        request.target = folder;
    } else {
        std::string name = ClipNameBytes();
        // An empty name gets no ending, otherwise it would turn into a file called just ".mp4".
        if (!name.empty() && !EndsWithMp4(name)) {
            name += ".mp4";
        }
        // The root folder already ends in a slash, so it is left out: "/" and "trip" give
        // "/trip.mp4", "/media/usb" gives "/media/usb/trip.mp4".
        request.target = (folder == "/" ? std::string() : folder) + "/" + name;
    }
    return request;
}

// In copy mode the field shows other text, so the name comes from m_clipName, where UpdateEnabled
// put it.
QString ExportDialog::ClipName() const {
    return (m_nameShowsClip ? m_name->text() : m_clipName).trimmed();
}

std::string ExportDialog::ClipNameBytes() const {
    const QString name = ClipName();
    // An untouched proposal returns its original bytes, because decoding for display and encoding
    // again need not give the same name. The proposal is trimmed for the comparison since ClipName
    // is trimmed too.
    if (!m_proposedText.isEmpty() && name == m_proposedText.trimmed()) {
        return m_proposedBytes;
    }
    return QFile::encodeName(name).toStdString();
}

std::string ExportDialog::TargetFolderBytes() const {
    return QFile::encodeName(m_targetFolder).toStdString();
}

void ExportDialog::ProposeClipName() {
    // A name the user typed is kept, even when the folder changes.
    if (m_nameTyped) {
        return;
    }
    m_proposedBytes = FreeClipName(TargetFolderBytes(), m_source.recordingPath);
    m_proposedText = ShownName(m_proposedBytes);
    // Stored even while the field shows the copy's files, so that switching to composite mode
    // brings up the new proposal.
    m_clipName = m_proposedText;
    if (m_nameShowsClip) {
        m_name->setText(m_clipName);
    }
}

// Returns the first problem found, or an empty text when the export can go ahead.
QString ExportDialog::Problem() const {
    const ExportRequest request = Request();
    if (request.channelMask == 0) {
        return tr("Choose at least one channel.");
    }
    if (m_targetFolder.isEmpty()) {
        return tr("Choose a target folder.");
    }
    if (request.mode == ExportMode::Composite) {
        const QString name = ClipName();
        // A slash would lead into another folder; a leading dot would make a hidden file.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) ||
            name.startsWith(QLatin1Char('.'))) {
            return tr("Enter a file name (without a folder).");
        }
        if (SameFile(request.target, request.sourcePath)) {
            return tr("The clip cannot replace the recording itself.");
        }
    }
    return {};
}

void ExportDialog::OnPickFolder() {
    if (!m_picker) {
        return;
    }
    // The trailing slash is added for the picker only, and the root folder already has it.
    const QString start = m_targetFolder.endsWith(QLatin1Char('/'))
                              ? m_targetFolder
                              : m_targetFolder + QLatin1Char('/');
    const QString picked = m_picker(this, start);
    if (picked.isEmpty()) {
        return;  // cancelled in the picker: nothing changes
    }
    // The folder must be set before ProposeClipName, which looks for a free name in it.
    m_targetFolder = WithoutTrailingSlash(picked);
    m_folder->setText(m_targetFolder);
    ProposeClipName();  // free in the new folder, unless the user typed a name
    m_problem->clear();
}

// Stops at a problem or a refused replacement with the dialog still open and nothing saved or
// emitted.
void ExportDialog::OnExport() {
    const QString problem = Problem();
    m_problem->setText(problem);
    if (!problem.isEmpty()) {
        return;
    }
    ExportRequest request = Request();
    const std::vector<std::string> existing =
        ExistingExportTargets(request, m_source.channelsPresent);
    if (!existing.empty()) {
        QStringList names;
        for (const std::string& name : existing) {
            names << ShownName(name);
        }
        // Without a question to ask, existing files count as not to be replaced.
        if (!m_replaceQuestion || !m_replaceQuestion(this, names)) {
            return;  // Cancel: the dialog stays for another name or folder
        }
        // Set only after the user agreed; a request that met no existing files goes out without
        // this permission.
        request.replaceExisting = true;
    }
    Remember();
    // Directly connected slots run before accept closes the dialog and ends RunModal's exec.
    emit ExportRequested(request);
    accept();
}

void ExportDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The window has no system frame, so the dialog paints its own background and border.
    painter.fillRect(rect(), ColorFromBgr(kBackgroundBgr));
    painter.setPen(ColorFromBgr(kBorderBgr));
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, so it is
    // made smaller by one to keep them visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kestro
