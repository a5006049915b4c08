#include "archive/ui/backup_progress_box.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include "archive/ui/backup_texts.h"
#include "controls/bgr_color.h"
#include "controls/bitmap_button_ex.h"
#include "controls/dialog_units.h"
#include "controls/ui_font.h"

namespace kestro {

namespace {

constexpr uint32_t kBorderBgr = 0x505050;
constexpr uint32_t kBarBgr = 0x1B1B1B;
constexpr uint32_t kChunkBgr = 0xC2784A;

QString FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

BackupProgressBox::BackupProgressBox(QWidget* owner, CopyFileOps ops)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_worker(std::move(ops)) {
    setWindowModality(Qt::WindowModal);
    setFixedSize(DluToPixelsX(262), DluToPixelsY(83));

    m_title = new QLabel(this);
    m_title->setGeometry(6, 8, width() - 12, 44);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title->setFont(TahomaFont(16, QFont::Bold));
    m_title->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = m_title->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, Qt::white);
    }
    m_title->setPalette(palette);

    m_bar = new QProgressBar(this);
    m_bar->setGeometry(16, 58, width() - 32, 22);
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

    m_cancel = new CBitmapButtonEx(this, 2);
    m_cancel->setAccessibleName(tr("Cancel"));
    m_cancel->LoadBitmaps(Picture::DialogCancelNormal, Picture::DialogCancelPressed);
    m_cancel->SetHoverBitmap(Picture::DialogCancelPressed);
    m_cancel->SizeToContent();
    m_cancel->move((width() - m_cancel->width()) / 2, height() - m_cancel->height());
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { Cancel(); });
}

BackupProgressBox::~BackupProgressBox() {
    // m_worker cancels and joins as it goes; its queued calls to this box are dropped with
    // the box.
}

bool BackupProgressBox::Start(const BackupRequest& request) {
    if (m_worker.Running()) {
        return false;
    }
    m_title->setText(BackupTexts::ProgressTitle() + QLatin1Char('\n') +
                     FileNameOf(request.destinationPath));
    m_bar->setValue(0);
    m_cancel->setEnabled(true);
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    // The worker's calls come back as queued calls with values; none touches a widget.
    BackupWorker::Callbacks callbacks;
    callbacks.progress = [this](uint64_t copiedBytes, uint64_t totalBytes) {
        QMetaObject::invokeMethod(
            this, [this, copiedBytes, totalBytes] { OnProgress(copiedBytes, totalBytes); },
            Qt::QueuedConnection);
    };
    callbacks.ended = [this](const CopyResult& result) {
        QMetaObject::invokeMethod(
            this, [this, result] { OnEnded(result); }, Qt::QueuedConnection);
    };
    return m_worker.Start(request, std::move(callbacks));
}

void BackupProgressBox::Cancel() {
    m_cancel->setEnabled(false);
    m_worker.Cancel();
}

int BackupProgressBox::Percent() const {
    return m_bar->value();
}

QString BackupProgressBox::Title() const {
    return m_title->text();
}

void BackupProgressBox::OnProgress(uint64_t copiedBytes, uint64_t totalBytes) {
    const int percent = totalBytes == 0 ? 100 : static_cast<int>(copiedBytes * 100 / totalBytes);
    m_bar->setValue(percent);
}

void BackupProgressBox::OnEnded(const CopyResult& result) {
    m_worker.Join();  // the worker made its last call: the thread is ending
    if (result.status == CopyStatus::Ok) {
        m_bar->setValue(100);
    }
    hide();
    emit Finished(result);
}

void BackupProgressBox::reject() {
    Cancel();  // Escape: the box closes when the copy has stopped
}

void BackupProgressBox::closeEvent(QCloseEvent* event) {
    if (m_worker.Running()) {
        Cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void BackupProgressBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromBgr(kBackgroundBgr));
    painter.setPen(ColorFromBgr(kBorderBgr));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kestro
