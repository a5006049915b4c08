// The box shown while a clip export runs: what is exported, a progress bar with the percent,
// the time left and Cancel, white on the dark dialog grey. It owns the export's worker
// thread: the window stays usable (and keeps playing) during a long export, and closing
// or destroying the box cancels the export (its temporary files are removed) and waits for
// the thread.
#pragma once

#include <QDialog>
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

    // Shows the box over its owner's window (not modal: the window stays in use) and starts
    // the export. False when an export of this box still runs.
    bool Start(const ExportRequest& request);
    // Asks the export to stop; Finished follows once the worker has removed its files.
    void Cancel();
    bool Running() const { return m_worker.Running(); }

    int Percent() const;
    QString TimeLeftText() const;
    QProgressBar* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancel; }

    // What the user is told about an export that did not succeed; empty for a success or a
    // cancel (nothing to report).
    static QString FailureNotice(const ExportResult& result);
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

    QString m_fileName;
    double m_secondsLeft = -1;
    QLabel* m_title = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_left = nullptr;
    QPushButton* m_cancel = nullptr;
    // Last member: destroyed first, so its thread has ended before the widgets go.
    ExportWorker m_worker;
};

}  // namespace kestro

Q_DECLARE_METATYPE(kestro::ExportResult)
