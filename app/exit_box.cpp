/*
 * Builds the modal quit question as a frameless dialog that paints its own background and border.
 * The constructor lays out the question, an extra line when an export runs, and two picture
 * buttons. RunModal centres the box and blocks in exec() until done() is called with IDOK or
 * IDCANCEL. The buttons call done() directly, reject() maps other ways of closing to IDCANCEL, and
 * keyPressEvent holds back the keys with which QDialog would end the box.
 */
#include "app/exit_box.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "app/control_ids.h"
#include "app/view_painting.h"
#include "app/view_texts.h"
#include "controls/bgr_color.h"
#include "controls/bitmap_button_ex.h"
#include "controls/dialog_units.h"
#include "controls/ui_font.h"

namespace kestro {

namespace {
constexpr uint32_t kBorderBgr = 0x505050;
}

ExitBox::ExitBox(QWidget* owner, bool exportRunning)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Kestro"));
    setModal(true);
    // The height is 110 dialog units: the text area ends at 89 and the buttons start at 90.
    setFixedSize(DluToPixelsX(262), DluToPixelsY(110));

    m_question = new QLabel(ViewTexts::ExitQuestion(), this);
    m_question->setObjectName(QString::number(static_cast<int>(DialogControl::ExitQuestion)));
    m_question->setGeometry(6, 1, width() - 12, DluToPixelsY(89) - 1);
    m_question->setAlignment(Qt::AlignCenter);
    m_question->setWordWrap(true);
    m_question->setFont(TahomaFont(27, QFont::Black));
    QPalette palette = m_question->palette();
    // Set in all three groups, or the text would change colour whenever the box is inactive or
    // disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, Qt::white);
    }
    m_question->setPalette(palette);
    if (exportRunning) {
        // The question in a smaller face above the line about the export.
        const int noticeTop = DluToPixelsY(50);
        m_question->setGeometry(6, 1, width() - 12, noticeTop - 1);
        m_question->setFont(TahomaFont(21, QFont::Black));
        m_exportNote = new QLabel(ViewTexts::ExportRunningOnQuit(), this);
        m_exportNote->setGeometry(12, noticeTop, width() - 24, DluToPixelsY(89) - noticeTop);
        m_exportNote->setAlignment(Qt::AlignCenter);
        m_exportNote->setWordWrap(true);
        m_exportNote->setFont(TahomaFont(14, QFont::Bold));
        m_exportNote->setPalette(palette);
    }

    m_ok = new CBitmapButtonEx(this, IDOK);
    m_ok->LoadBitmaps(Picture::DialogOkNormal, Picture::DialogOkPressed);
    m_ok->SetHoverBitmap(Picture::DialogOkPressed);
    m_ok->move(0, DluToPixelsY(90));
    m_ok->SizeToContent();
    m_cancel = new CBitmapButtonEx(this, IDCANCEL);
    m_cancel->LoadBitmaps(Picture::DialogCancelNormal, Picture::DialogCancelPressed);
    m_cancel->SetHoverBitmap(Picture::DialogCancelPressed);
    // Half of the 262 units of width, so CANCEL begins at the middle of the box.
    m_cancel->move(DluToPixelsX(131), DluToPixelsY(90));
    m_cancel->SizeToContent();
    connect(m_ok, &QAbstractButton::clicked, this, [this] { done(IDOK); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { done(IDCANCEL); });
}

int ExitBox::RunModal() {
    if (QWidget* owner = parentWidget()) {
        // The owner may be a child widget; the geometry of its top-level window is in screen
        // coordinates, as move() needs here.
        const QRect area = owner->window()->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    return exec();
}

QString ExitBox::Question() const {
    return m_question->text();
}

QString ExitBox::ExportNote() const {
    return m_exportNote ? m_exportNote->text() : QString();
}

void ExitBox::reject() {
    // The base version would end with QDialog::Rejected, which is 0 and so neither IDOK nor
    // IDCANCEL.
    done(IDCANCEL);
}

void ExitBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();  // swallowed: only the buttons close the box
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void ExitBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromBgr(bgr::kTitle));
    painter.setPen(ColorFromBgr(kBorderBgr));
    // A one-pixel outline reaches one pixel past the rectangle's size, so at a width of 300 it is
    // drawn 299 wide to end on column 299.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kestro
