// MessageBoxDlg: a dark box with one white text and no buttons, shown while the card is
// scanned and loaded (the loading box) and for short notices (the notice box). The main
// window decides where it goes, its text and how long it lives.
#pragma once

#include <QWidget>

#include "app/control_ids.h"

class QLabel;

namespace kestro {

class MessageBoxDlg : public QWidget {
    Q_OBJECT

  public:
    enum class Form {
        Notice,   // text from the top, wrapped (notice texts begin with two line breaks)
        Loading,  // one line, centred vertically
    };
    enum class Placement {
        Child,  // a child of `owner`, inside its client area
        OnTop,  // its own window, kept above `owner` (or above everything without one)
    };

    MessageBoxDlg(Form form, Placement placement, QWidget* owner);

    void SetText(const QString& text);
    QString Text() const;
    Form GetForm() const { return m_form; }
    // The text's font; a text that would not fit the box gets a smaller size.
    void SetTextFont(const QFont& font);
    QFont TextFont() const;

    // Centres the box on the screen of `reference` (or the primary screen).
    void CenterOnScreen(const QWidget* reference);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void FitText();

    Form m_form;
    QLabel* m_text = nullptr;
    QFont m_font;
};

}  // namespace kestro
