// CMainFrame: the borderless top-level window ("Vantrel") that holds the main view. It
// keeps the window at least 1010 by 480 pixels and turns the keyboard shortcuts Alt+F1 to
// Alt+F4 and Alt+F10 into commands of the view (Alt+F4 therefore does not close it). A close
// request of the window system goes through the view's quit question.
#pragma once

#include <QWidget>

#include "app/kestro_ui_view.h"

namespace kestro {

class CMainFrame : public QWidget {
    Q_OBJECT

  public:
    static constexpr QSize kCreateSize{1200, 700};
    static constexpr QSize kMinimumSize{1010, 480};

    explicit CMainFrame(ViewContext context);

    CKestroUIView* View() const { return m_view; }

    // Shows the frame at its creation size, centred on the work area of its screen.
    void ShowCentred();

  signals:
    // The frame has closed (through the quit question or a close request of the window
    // system); the application ends with it.
    void Closed();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    CKestroUIView* m_view = nullptr;
};

}  // namespace kestro
