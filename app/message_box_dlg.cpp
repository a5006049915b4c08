/*
 * Paints a bordered box and lays one label over it, shrinking the label's font until the text
 * fits. m_font keeps the font asked for while the label carries the fitted one, so each new text
 * or font starts the fit again from the full size. The label's geometry is set once in the
 * constructor, from the box's size at that moment.
 */
#include "app/message_box_dlg.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "app/view_painting.h"
#include "controls/bgr_color.h"
#include "controls/dialog_units.h"
#include "controls/ui_font.h"

namespace kestro {

namespace {
constexpr uint32_t kBorderBgr = 0x505050;
constexpr int kMargin = 8;  // text keeps clear of the border
}  // namespace

MessageBoxDlg::MessageBoxDlg(Form form, Placement placement, QWidget* owner)
    : QWidget(owner, placement == Placement::Child
                         ? Qt::Widget
                         : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus),
      m_form(form) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Kestro"));
    resize(DluToPixelsX(262), DluToPixelsY(99));
    m_text = new QLabel(this);
    m_text->setObjectName(QString::number(static_cast<int>(DialogControl::BoxText)));
    m_text->setGeometry(rect().adjusted(kMargin, 1, -kMargin, -1));
    m_text->setAlignment(form == Form::Loading ? Qt::AlignCenter : Qt::AlignHCenter | Qt::AlignTop);
    m_text->setWordWrap(form == Form::Notice);
    QPalette palette = m_text->palette();
    // Setting all three groups keeps the text white when the window is inactive or disabled too.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, Qt::white);
    }
    m_text->setPalette(palette);
    // Comes last because FitText measures against the label's geometry, set above.
    SetTextFont(TahomaFont(30, QFont::Black));
}

void MessageBoxDlg::SetText(const QString& text) {
    m_text->setText(text);
    FitText();
}

QString MessageBoxDlg::Text() const {
    return m_text->text();
}

void MessageBoxDlg::SetTextFont(const QFont& font) {
    m_font = font;
    FitText();
}

QFont MessageBoxDlg::TextFont() const {
    return m_text->font();
}

void MessageBoxDlg::FitText() {
    // The text keeps its font unless it would not fit the box: then it gets the largest
    // size that fits (one line for the loading box; the wrapped lines for a notice).
    const auto fits = [this](const QFont& font) {
        const QFontMetrics metrics(font);
        if (m_form == Form::Loading) {
            return metrics.horizontalAdvance(m_text->text()) <= m_text->width();
        }
        // The very tall rectangle leaves the height open, so the result is the height the text
        // takes when wrapped at the label's width.
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, m_text->width(), 100000),
                                 Qt::AlignHCenter | Qt::TextWordWrap, m_text->text());
        return needed.height() <= m_text->height();
    };
    QFont font = m_font;
    // Goes down a pixel at a time and stops at 12, even if the text still does not fit. A font
    // sized in points reports a pixel size of -1 and is used unchanged.
    while (font.pixelSize() > 12 && !fits(font)) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    m_text->setFont(font);
}

void MessageBoxDlg::CenterOnScreen(const QWidget* reference) {
    const QScreen* screen = reference ? reference->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void MessageBoxDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromBgr(bgr::kTitle));
    painter.setPen(ColorFromBgr(kBorderBgr));
    // A one-pixel pen draws the right and bottom edges just outside the given size, hence one
    // pixel less each way.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kestro
