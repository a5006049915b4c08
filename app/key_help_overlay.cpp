/*
 * Builds a dimmed layer with a centred panel of labels and shows it until the next key press or
 * click. Open() rebuilds the labels from the key bindings, sizes and centres the panel, then puts
 * an event filter on the application; that filter ends in Close(), which takes itself off again
 * and hides the layer. m_filtering records whether the filter is installed, so Open(), Close() and
 * the destructor stay in step.
 */
#include "app/key_help_overlay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/key_table.h"
#include "controls/bgr_color.h"
#include "controls/ui_font.h"

namespace kestro {

namespace {

constexpr uint32_t kPanelBgr = 0x313131;   // the dialogs' grey
constexpr uint32_t kBorderBgr = 0x505050;  // their border
constexpr uint32_t kKeyBgr = 0x7FD7FF;     // key names stand out from their descriptions
constexpr int kShadeAlpha = 160;           // the window shows dimly around the panel
constexpr int kColumns = 2;                // pairs of key and description side by side

// Sets the colour in all three palette groups, so the text looks the same when the window is
// inactive or the label disabled.
QLabel* WhiteLabel(QWidget* parent, const QString& text, const QFont& font, QColor color) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, color);
    }
    label->setPalette(palette);
    return label;
}

}  // namespace

KeyHelpOverlay::KeyHelpOverlay(QWidget* view) : QWidget(view) {
    setObjectName(QStringLiteral("KeyHelp"));
    // Hidden explicitly, so showing the parent does not show the overlay too; only Open() does.
    hide();
    m_panel = new QWidget(this);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);
    m_title = WhiteLabel(m_panel, {}, TahomaPointFont(12, QFont::Bold), Qt::white);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_grid = new QGridLayout();
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(4);
    column->addLayout(m_grid);
    m_hint = WhiteLabel(m_panel, {}, TahomaPointFont(9), ColorFromBgr(0xB0B0B0));
    m_hint->setAlignment(Qt::AlignCenter);
    column->addWidget(m_hint);
}

KeyHelpOverlay::~KeyHelpOverlay() {
    if (m_filtering) {
        qApp->removeEventFilter(this);
    }
}

void KeyHelpOverlay::Fill() {
    // takeAt() gives up the layout item but not its label, so both are deleted here; the label
    // goes first because it is reached through the item.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_title->setText(QCoreApplication::translate("KeyTable", "Keyboard keys"));
    m_hint->setText(QCoreApplication::translate("KeyTable", "Any key or click closes this."));
    m_lines = {m_title->text()};
    const std::span<const KeyBinding> bindings = KeyBindings();
    // Rounds up so an odd count still fits: 27 bindings give (27 + 1) / 2 = 14 rows. The list runs
    // down the first pair of columns, then the second: index 14 lands in row 0, grid columns 2 and
    // 3.
    const int rows = static_cast<int>((bindings.size() + kColumns - 1) / kColumns);
    const QFont keyFont = TahomaPointFont(10, QFont::Bold);
    const QFont textFont = TahomaPointFont(10);
    for (int i = 0; i < static_cast<int>(bindings.size()); ++i) {
        const QString key = KeyLabel(bindings[i]);
        const QString description = KeyDescription(bindings[i]);
        const int row = i % rows;
        const int pair = 2 * (i / rows);
        auto* keyLabel = WhiteLabel(m_panel, key, keyFont, ColorFromBgr(kKeyBgr));
        keyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->addWidget(keyLabel, row, pair);
        m_grid->addWidget(WhiteLabel(m_panel, description, textFont, Qt::white), row, pair + 1);
        m_lines << key + QLatin1Char('\t') + description;
    }
    m_lines << m_hint->text();
}

QStringList KeyHelpOverlay::Lines() const {
    return m_lines;
}

void KeyHelpOverlay::Open() {
    Fill();
    setGeometry(parentWidget()->rect());
    // Must follow Fill(), whose new labels decide the size, and precede the centring, which uses
    // it.
    m_panel->adjustSize();
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
    show();
    raise();
    if (!m_filtering) {
        // Installed last, so it sees a key before the key table does.
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void KeyHelpOverlay::Close() {
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    hide();
}

bool KeyHelpOverlay::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The second press of a double click arrives as its own event type, so it is listed too.
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    // Only what goes to the main window closes the help; a dialog keeps its keys.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || widget->window() != window()) {
        return false;
    }
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        return true;  // the key that opened it, held down
    }
    Close();
    return true;
}

void KeyHelpOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, kShadeAlpha));
    const QRect panel = m_panel->geometry();
    painter.fillRect(panel, ColorFromBgr(kPanelBgr));
    painter.setPen(ColorFromBgr(kBorderBgr));
    // A one-pixel outline reaches one pixel past the rectangle's width and height; the -1 keeps it
    // inside the panel.
    painter.drawRect(panel.adjusted(0, 0, -1, -1));
}

}  // namespace kestro
