// The box shown while a clip export runs: what is exported, a progress bar with the percent,
// the time left and Cancel, white on the dark dialog grey. It owns the export's worker
// thread: the window stays usable (and keeps playing) during a long export, and closing
// or destroying the box cancels the export (its temporary files are removed) and waits for
// the thread.
//
// The box is a small tool window with the window system's frame (title "Exporting"), so the
// user can move it; it is placed over the area it is given (the main window's list column)
// and shown without taking the keyboard: the main window keeps its keys (Space still plays
// and pauses). Cancel takes no focus and is no default button, so Space and Enter never
// press it; it is pressed by a click, or by Esc while the box itself has the focus.
#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

#include "export/export_request.h"
#include "export/export_worker.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestro {

class ExportProgressBox : public QDialog {
    Q_OBJECT

  public:
    static constexpr uint32_t kBackgroundBgr = 0x313131;

    explicit ExportProgressBox(QWidget* owner);
    ~ExportProgressBox() override;

    // Where the next Start shows the box: centred over `globalArea` (screen coordinates).
    // An empty area: centred over the owner's window.
    void PlaceOver(const QRect& globalArea) { m_placeArea = globalArea; }
    // Shows the box (not modal, not activated: the window stays in use) and starts the
    // export. False when an export of this box still runs.
    bool Start(const ExportRequest& request);
    // Asks the export to stop; Finished follows once the worker has removed its files.
    void Cancel();
    bool Running() const { return m_worker.Running(); }

    int Percent() const;
    QString TimeLeftText() const;
    QString FileNameText() const;
    QProgressBar* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancel; }

    // What the user is told about an export that did not succeed; empty for a success or a
    // cancel.
    static QString FailureNotice(const ExportResult& result);
    // What the user is told when an export ends: the failure, "Export cancelled", or a
    // success's warning (a recording that breaks off); empty for a success without one.
    static QString EndNotice(const ExportResult& result);
    // "About 1 min 5 s left", "Estimating the time left..." for a negative value.
    static QString TimeLeft(double secondsLeft);

  signals:
    // Progress of the running export (user-interface thread).
    void Progress(int percent, double secondsLeft);
    // The export has ended and its thread is gone (user-interface thread). The box is hidden.
    void Finished(const kestro::ExportResult& result);

  protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void OnProgress(double fraction, double secondsLeft);
    void OnEnded(const ExportResult& result);
    void Retranslate();
    void Place();

    QString m_fileName;
    double m_secondsLeft = -1;
    QRect m_placeArea;  // screen coordinates; empty: the owner's window
    QLabel* m_name = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_left = nullptr;
    QPushButton* m_cancel = nullptr;
    // Last member: destroyed first, so its thread has ended before the widgets go.
    ExportWorker m_worker;
};

}  // namespace kestro

Q_DECLARE_METATYPE(kestro::ExportResult)
