/*
 * Shows a background job's progress in a small tool window with a name, a percent bar, a time-left
 * line and a cancel button. Show resets what the previous job left and places the box; OnProgress
 * then moves the bar and re-emits the figures. The button, Esc and a close request lead to Cancel,
 * which asks the job to stop but leaves the box up until EndShown hides it. The destructor cancels
 * and joins the job while the widgets still exist.
 */
#include "platform/ui/job_progress_box.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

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

// Sets the three palette groups alike, so the text stays white when the box is inactive, its usual
// state as it is shown without activation.
void WhiteText(QWidget* widget) {
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, Qt::white);
    }
    widget->setPalette(palette);
}

}  // namespace

QString TimeLeftLine(double secondsLeft, const QString& unknown, const QString& seconds,
                     const QString& minutesSeconds) {
    if (secondsLeft < 0) {
        return unknown;
    }
    // Rounded up before the form is chosen: 59.2 becomes 60 and reads as 1 minute 0 seconds, not
    // as 60 seconds; 125.1 becomes 126, giving 2 and 6.
    const long long whole = std::llround(std::ceil(secondsLeft));
    if (whole < 60) {
        return QString(seconds).arg(whole);
    }
    return QString(minutesSeconds).arg(whole / 60).arg(whole % 60);
}

JobProgressBox::JobProgressBox(QWidget* owner, JobBoxTexts texts)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_texts(texts) {
    // Not modal: a job may take minutes, and the window stays in use meanwhile. Shown without
    // activation: the keys stay with the window (Space plays and pauses there).
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Must come before the children are laid out: their geometry is computed from width() and
    // height().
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
    // Centred: (232 - 120) / 2 = 56 from the left. The top is at 124 - 36 = 88, which leaves 8
    // pixels below.
    m_cancel->setGeometry((width() - 120) / 2, height() - 36, 120, 28);
    // A click only: never the focus, never the default, so no key typed anywhere presses it.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setAutoDefault(false);
    m_cancel->setDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    Retranslate();
}

JobProgressBox::~JobProgressBox() {
    // Before any widget or the object itself goes: the job's thread may still post.
    m_job.Cancel();
    m_job.Join();
}

// Rebuilds the texts from m_fileName and m_secondsLeft, so callers set those first. The name is
// elided from the stored original, not from the label's shortened text, and the tooltip keeps it
// whole.
void JobProgressBox::Retranslate() {
    setWindowTitle(m_texts.title());
    m_name->setText(m_name->fontMetrics().elidedText(m_fileName, Qt::ElideMiddle, m_name->width()));
    m_name->setToolTip(m_fileName);
    m_left->setText(m_texts.timeLeft(m_secondsLeft));
    m_cancel->setText(m_texts.cancel());
}

void JobProgressBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QDialog::changeEvent(event);
}

void JobProgressBox::Show(const QString& name) {
    m_fileName = name;
    // Negative means not known yet, as in TimeLeftLine.
    m_secondsLeft = -1;
    m_bar->setValue(0);
    // Cancel disabled it for the previous job.
    m_cancel->setEnabled(true);
    Retranslate();
    Place();
    show();
}

// May run more than once for a job, since Esc and closing still get here after the button is
// disabled.
void JobProgressBox::Cancel() {
    m_cancel->setEnabled(false);
    m_job.Cancel();
}

void JobProgressBox::Place() {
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
    // With a centre of (500, 400) and an outer size of 232 by 124 the box goes to (384, 338).
    move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

int JobProgressBox::Percent() const {
    return m_bar->value();
}

QString JobProgressBox::TimeLeftText() const {
    return m_left->text();
}

void JobProgressBox::OnProgress(double fraction, double secondsLeft) {
    // Truncated, so 0.999 shows 99 and a fraction below 1 never reads as 100.
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
    m_bar->setValue(percent);
    m_secondsLeft = secondsLeft;
    m_left->setText(m_texts.timeLeft(secondsLeft));
    // Emitted last, so a directly connected slot that calls Percent or TimeLeftText gets the new
    // values.
    emit Progress(percent, secondsLeft);
}

void JobProgressBox::EndShown(bool complete) {
    if (complete) {
        m_bar->setValue(100);
    }
    hide();
}

// Does not call QDialog::reject, so Esc never hides the box by itself; without a running job it
// does nothing.
void JobProgressBox::reject() {
    // Esc while the box itself has the focus: the box closes when the job has stopped.
    if (Running()) {
        Cancel();
    }
}

void JobProgressBox::closeEvent(QCloseEvent* event) {
    if (Running()) {
        Cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void JobProgressBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromBgr(kBackgroundBgr));
    painter.setPen(ColorFromBgr(kBorderBgr));
    // One less in width and height, because a one-pixel pen draws the right and bottom edges just
    // outside the rectangle given.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kestro
