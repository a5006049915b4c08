#include "app/main_frame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include "app/control_ids.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "media/engine_messages.h"

namespace kestro {

CMainFrame::CMainFrame(ViewContext context)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Vantrel"));
    setMinimumSize(kMinimumSize);
    resize(kCreateSize);
    m_view = new CKestroUIView(this, std::move(context));
    m_view->setGeometry(rect());

    const struct {
        Qt::Key key;
        ShortcutCommand command;
    } shortcuts[] = {
        {Qt::Key_F1, ShortcutCommand::ExerciseAll},  {Qt::Key_F2, ShortcutCommand::ExerciseSpeed},
        {Qt::Key_F3, ShortcutCommand::ExerciseSeek}, {Qt::Key_F4, ShortcutCommand::AltF4},
        {Qt::Key_F10, ShortcutCommand::AltF10},
    };
    for (const auto& s : shortcuts) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | s.key), this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);  // a key held down acts once
        connect(shortcut, &QShortcut::activated, m_view,
                [view = m_view, command = s.command] { view->OnCommand(command); });
    }
}

void CMainFrame::ShowCentred() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kCreateSize);
    // Never larger than the work area, never smaller than the minimum.
    const QSize size = kCreateSize.boundedTo(area.size()).expandedTo(kMinimumSize);
    resize(size);
    move(area.center() - QPoint(size.width() / 2, size.height() / 2) + QPoint(1, 1));
    show();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A close request of the window system (its close button, Alt+F4 under a window
    // manager) asks the quit question as the title bar's Close does; the frame closes only
    // once the view has torn down.
    if (!m_view->TornDown()) {
        event->ignore();
        QMetaObject::invokeMethod(
            m_view, [view = m_view] { view->OnCommand(ControlId::Close); }, Qt::QueuedConnection);
        return;
    }
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        emit Closed();
    }
}

void CMainFrame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Full screen (the video area alone) is no change of the maximised state.
    if (event->type() == QEvent::WindowStateChange && m_view->LayoutReady() &&
        !windowState().testFlag(Qt::WindowFullScreen)) {
        const bool maximized = windowState().testFlag(Qt::WindowMaximized);
        if (maximized != m_view->IsMaximized()) {
            m_view->OnFrameMaximized(maximized);
        }
    }
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
}

}  // namespace kestro
