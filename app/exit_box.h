// ExitBox: the modal quit question with OK and CANCEL picture buttons. Enter and Escape do
// not close it; only the two buttons do. While a clip export runs the question says so:
// quitting cancels the export and removes its files.
#pragma once

#include <QDialog>

class QLabel;

namespace kestro {

class CBitmapButtonEx;

class ExitBox : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    explicit ExitBox(QWidget* owner, bool exportRunning = false);

    // Shows the box modally, centred over its owner; IDOK or IDCANCEL.
    int RunModal();

    QString Question() const;
    // The line about the running export; empty when none runs.
    QString ExportNote() const;
    CBitmapButtonEx* OkButton() const { return m_ok; }
    CBitmapButtonEx* CancelButton() const { return m_cancel; }

    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* m_question = nullptr;
    QLabel* m_exportNote = nullptr;  // only while an export runs
    CBitmapButtonEx* m_ok = nullptr;
    CBitmapButtonEx* m_cancel = nullptr;
};

}  // namespace kestro
