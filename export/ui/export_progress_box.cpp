#include "export/ui/export_progress_box.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <cstring>

#include "controls/bgr_color.h"
#include "controls/ui_font.h"

namespace kestro {

namespace {

constexpr uint32_t kBorderBgr = 0x505050;
constexpr uint32_t kBarBgr = 0x1B1B1B;
constexpr uint32_t kChunkBgr = 0xC2784A;
// Narrow enough that the box with its frame fits over the window's list column (240).
constexpr int kWidth = 232;
constexpr int kHeight = 124;
constexpr int kMargin = 8;

QString FileNameOf(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    const size_t slash = name.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? name : name.substr(slash + 1));
}

void WhiteText(QWidget* widget) {
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, Qt::white);
    }
    widget->setPalette(palette);
}

}  // namespace

ExportProgressBox::ExportProgressBox(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    // Not modal: an export may take minutes, and the window stays in use meanwhile. Shown
    // without activation: the keys stay with the window (Space plays and pauses there).
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);

    m_name = new QLabel(this);
    m_name->setGeometry(kMargin, 8, width() - 2 * kMargin, 20);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setFont(TahomaPointFont(9, QFont::Bold));
    m_name->setAttribute(Qt::WA_TranslucentBackground);
    WhiteText(m_name);

    m_bar = new QProgressBar(this);
    m_bar->setGeometry(kMargin, 34, width() - 2 * kMargin, 22);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setFormat(QStringLiteral("%p %"));
    m_bar->setAlignment(Qt::AlignCenter);
    m_bar->setFont(TahomaFont(13, QFont::Bold));
    m_bar->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: %1; color: white; border: 1px solid %2; }"
                       "QProgressBar::chunk { background-color: %3; }")
            .arg(ColorFromBgr(kBarBgr).name(), ColorFromBgr(kBorderBgr).name(),
                 ColorFromBgr(kChunkBgr).name()));

    m_left = new QLabel(this);
    m_left->setGeometry(kMargin, 60, width() - 2 * kMargin, 20);
    m_left->setAlignment(Qt::AlignCenter);
    m_left->setFont(TahomaPointFont(9));
    m_left->setAttribute(Qt::WA_TranslucentBackground);
    WhiteText(m_left);

    m_cancel = new QPushButton(this);
    m_cancel->setFont(TahomaPointFont(9, QFont::Bold));
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: 1px solid %2; }"
                       "QPushButton:pressed, QPushButton:hover { background-color: %2; }"
                       "QPushButton:disabled { color: #777777; }")
            .arg(ColorFromBgr(kBackgroundBgr).name(), ColorFromBgr(kBorderBgr).name()));
    m_cancel->setGeometry((width() - 120) / 2, height() - 36, 120, 28);
    // A click only: never the focus, never the default, so no key typed anywhere presses it.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setAutoDefault(false);
    m_cancel->setDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    Retranslate();
}

ExportProgressBox::~ExportProgressBox() {
    // m_worker cancels and joins as it goes; its queued calls to this box are dropped with
    // the box.
}

void ExportProgressBox::Retranslate() {
    setWindowTitle(tr("Exporting"));
    m_name->setText(m_name->fontMetrics().elidedText(m_fileName, Qt::ElideMiddle, m_name->width()));
    m_name->setToolTip(m_fileName);
    m_left->setText(TimeLeft(m_secondsLeft));
    m_cancel->setText(tr("Cancel"));
}

void ExportProgressBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QDialog::changeEvent(event);
}

bool ExportProgressBox::Start(const ExportRequest& request) {
    if (m_worker.Running()) {
        return false;
    }
    m_fileName = request.mode == ExportMode::Copy
                     ? QString::fromStdString(RecordingBaseName(request.sourcePath))
                     : FileNameOf(request.target);
    m_secondsLeft = -1;
    m_bar->setValue(0);
    m_cancel->setEnabled(true);
    Retranslate();
    Place();
    show();
    // The worker's calls come back as queued calls with values; none touches a widget.
    ExportWorker::Callbacks callbacks;
    callbacks.progress = [this](double fraction, double secondsLeft) {
        QMetaObject::invokeMethod(
            this, [this, fraction, secondsLeft] { OnProgress(fraction, secondsLeft); },
            Qt::QueuedConnection);
    };
    callbacks.ended = [this](const ExportResult& result) {
        QMetaObject::invokeMethod(
            this, [this, result] { OnEnded(result); }, Qt::QueuedConnection);
    };
    return m_worker.Start(request, std::move(callbacks));
}

void ExportProgressBox::Cancel() {
    m_cancel->setEnabled(false);
    m_worker.Cancel();
}

void ExportProgressBox::Place() {
    QRect area = m_placeArea;
    if (area.isEmpty()) {
        if (const QWidget* owner = parentWidget()) {
            area = owner->window()->geometry();
        }
    }
    if (area.isEmpty()) {
        return;
    }
    // A window's position is its frame's; the frame is known once the box has been shown.
    const QSize outer = frameGeometry().size().expandedTo(size());
    move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

int ExportProgressBox::Percent() const {
    return m_bar->value();
}

QString ExportProgressBox::TimeLeftText() const {
    return m_left->text();
}

QString ExportProgressBox::FileNameText() const {
    return m_fileName;
}

QString ExportProgressBox::TimeLeft(double secondsLeft) {
    if (secondsLeft < 0) {
        return tr("Estimating the time left...");
    }
    const long long seconds = std::llround(std::ceil(secondsLeft));
    if (seconds < 60) {
        return tr("About %1 s left").arg(seconds);
    }
    return tr("About %1 min %2 s left").arg(seconds / 60).arg(seconds % 60);
}

QString ExportProgressBox::FailureNotice(const ExportResult& result) {
    QString text;
    switch (result.status) {
        case ExportStatus::Ok:
        case ExportStatus::Cancelled:
            return {};
        case ExportStatus::InvalidRequest:
            text = tr("This clip cannot be exported with these settings.");
            break;
        case ExportStatus::SourceMissing:
            text = tr("The recording no longer exists.");
            break;
        case ExportStatus::SourceUnreadable:
            text = tr("The recording cannot be read.");
            break;
        case ExportStatus::SourceDamaged:
            text = tr("The recording is damaged; the clip was not exported.");
            break;
        case ExportStatus::NoVideoInRange:
            text = tr("There is no video in the marked range.");
            break;
        case ExportStatus::TargetFolderMissing:
            text = tr("The target folder does not exist.");
            break;
        case ExportStatus::TargetNotWritable:
            text = tr("The target folder cannot be written to.");
            break;
        case ExportStatus::DiskFull:
            text = tr("The disk is full. The clip was not exported.");
            break;
        case ExportStatus::PathTooLong:
            text = tr("The file name or folder path is too long.");
            break;
        case ExportStatus::WriteFailed:
            text = tr("Writing the clip failed.");
            break;
        case ExportStatus::EncoderMissing:
            text = tr("A video or sound encoder is missing.");
            break;
        case ExportStatus::EncodeFailed:
            text = tr("Encoding the clip failed.");
            break;
        case ExportStatus::TargetExists:
            text = tr("A file of that name exists already. The clip was not exported.");
            break;
    }
    if (result.systemError != 0) {
        text += QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(result.systemError));
    }
    return text;
}

QString ExportProgressBox::EndNotice(const ExportResult& result) {
    switch (result.status) {
        case ExportStatus::Ok:
            if (result.warning.empty()) {
                return {};
            }
            return tr("The clip was exported, with a warning:") + QLatin1Char('\n') +
                   QString::fromStdString(result.warning);
        case ExportStatus::Cancelled:
            return tr("Export cancelled");
        default:
            return FailureNotice(result);
    }
}

void ExportProgressBox::OnProgress(double fraction, double secondsLeft) {
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
    m_bar->setValue(percent);
    m_secondsLeft = secondsLeft;
    m_left->setText(TimeLeft(secondsLeft));
    emit Progress(percent, secondsLeft);
}

void ExportProgressBox::OnEnded(const ExportResult& result) {
    m_worker.Join();  // the worker made its last call: the thread is ending
    if (result.status == ExportStatus::Ok) {
        m_bar->setValue(100);
    }
    hide();
    emit Finished(result);
}

void ExportProgressBox::reject() {
    // Esc while the box itself has the focus: the box closes when the export has stopped.
    if (m_worker.Running()) {
        Cancel();
    }
}

void ExportProgressBox::closeEvent(QCloseEvent* event) {
    if (m_worker.Running()) {
        Cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ExportProgressBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromBgr(kBackgroundBgr));
    painter.setPen(ColorFromBgr(kBorderBgr));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kestro
