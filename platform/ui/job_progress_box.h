// The box shown while a background job runs (a backup copy, a clip export): what the job
// works on, a progress bar with the percent, the time left and Cancel, white on the dark
// dialog grey. It owns the job (BackgroundJob): the window stays usable (and keeps playing)
// during a long job, and destroying the box cancels the job and waits for its thread.
//
// The box is a small tool window with the window system's frame (its title says what runs),
// so the user can move it; it is placed over the area it is given (the main window's list
// column) and shown without taking the keyboard: the main window keeps its keys (Space still
// plays and pauses). Cancel takes no focus and is no default button, so Space and Enter never
// press it; it is pressed by a click, or by Esc while the box itself has the focus.
//
// Its texts are the caller's (each job's own translations); a job's box is a subclass that
// gives them and starts its work with StartJob. User-interface thread only; the job's calls
// come back as queued calls with values.
#pragma once

#include <QDialog>
#include <QMetaObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <utility>

#include "platform/background_job.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestro {

// The texts of a job's box, asked for again when the language changes.
struct JobBoxTexts {
    QString (*title)();                       // the window's title: what runs ("Exporting")
    QString (*cancel)();                      // the Cancel button
    QString (*timeLeft)(double secondsLeft);  // below the bar; negative: not known yet
};

// The line below the bar, from the caller's texts: `unknown` for a negative value, else
// `seconds` ("About %1 s left") under a minute and `minutesSeconds` ("About %1 min %2 s
// left"), the seconds rounded up.
QString TimeLeftLine(double secondsLeft, const QString& unknown, const QString& seconds,
                     const QString& minutesSeconds);

class JobProgressBox : public QDialog {
    Q_OBJECT

  public:
    static constexpr uint32_t kBackgroundBgr = 0x313131;

    JobProgressBox(QWidget* owner, JobBoxTexts texts);
    // Cancels a running job and waits for its thread; its queued calls to the box are dropped
    // with the box.
    ~JobProgressBox() override;

    // Where the next start shows the box: centred over `globalArea` (screen coordinates).
    // An empty area: centred over the owner's window.
    void PlaceOver(const QRect& globalArea) { m_placeArea = globalArea; }
    // Asks the job to stop; the job's end follows once its work has stopped.
    void Cancel();
    bool Running() const { return m_job.Running(); }

    int Percent() const;
    QString TimeLeftText() const;
    // What the job works on, as the first line shows it (elided when long).
    QString FileNameText() const { return m_fileName; }
    QProgressBar* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancel; }

  signals:
    // Progress of the running job (user-interface thread).
    void Progress(int percent, double secondsLeft);

  protected:
    // Shows the box for a job on `name` and runs `work(std::stop_token, const JobProgress&)`
    // on the box's job; its result goes to `ended(result)` on this thread once the job's
    // thread has been joined. `ended` calls EndShown first. False (nothing shown or started)
    // while a job of this box still runs. The work and `ended` are copied into the job and
    // must capture values (or this box) only.
    template <typename Work, typename Ended>
    bool StartJob(const QString& name, Work work, Ended ended) {
        if (Running()) {
            return false;
        }
        Show(name);
        return m_job.Start(
            std::move(work),
            [this](double fraction, double secondsLeft) {
                QMetaObject::invokeMethod(
                    this, [this, fraction, secondsLeft] { OnProgress(fraction, secondsLeft); },
                    Qt::QueuedConnection);
            },
            [this, ended = std::move(ended)](auto result) {
                QMetaObject::invokeMethod(
                    this,
                    [this, ended, result = std::move(result)] {
                        m_job.Join();  // the job made its last call: its thread is ending
                        ended(result);
                    },
                    Qt::QueuedConnection);
            });
    }
    // The job has ended: the bar at 100 % when it is `complete`, the box hidden.
    void EndShown(bool complete);

    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Show(const QString& name);
    void OnProgress(double fraction, double secondsLeft);
    void Retranslate();
    void Place();

    const JobBoxTexts m_texts;
    QString m_fileName;
    double m_secondsLeft = -1;
    QRect m_placeArea;  // screen coordinates; empty: the owner's window
    QLabel* m_name = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_left = nullptr;
    QPushButton* m_cancel = nullptr;
    // Last member: destroyed first, so its thread has ended before the widgets go.
    BackgroundJob m_job;
};

}  // namespace kestro
