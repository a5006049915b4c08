/*
 * Runs catalogue builds off the window's thread, with two workers that each own one thread. The
 * first blocks on an event object and does a full scan per wake-up; the second is started on
 * demand and loops until no further request is pending. Both pass their stop token into the build
 * and into the calls that wait for the window, so a destructor's stop request reaches whichever of
 * these is in progress. The running flags are what decide between launching a thread and leaving
 * the present one to do the work.
 */
#include "catalogue/drive_watcher.h"

#include <system_error>
#include <utility>

#include "catalogue/card_messages.h"
#include "platform/window_message.h"

namespace kestro {

using enum CardMessage;

// ---- DriveWatcher -------------------------------------------------------------------------

DriveWatcher::DriveWatcher(QObject* window, DriveWatchEvents& events, CardDiscovery& cards,
                           CardCatalogue& catalogue, DriveWatcherView* view)
    : m_window(window),
      m_events(events),
      m_cards(cards),
      m_catalogue(catalogue),
      m_view(view),
      m_ui(window) {}

DriveWatcher::~DriveWatcher() {
    if (m_thread.joinable()) {
        m_thread.request_stop();  // cuts a build and the window calls short
        // A stop request alone does not end a blocked Wait(), so the quit event has to be set
        // before the join, or the join could wait forever.
        m_events.SetQuit();
        m_thread.join();
    }
}

bool DriveWatcher::Start() {
    if (m_running.load()) {
        return true;
    }
    if (m_thread.joinable()) {
        m_thread.join();  // ended by an earlier quit
    }
    // Set before the thread exists: if it were set afterwards, a thread that ended at once could
    // have its false overwritten, and Start() would then refuse to launch another.
    m_running = true;
    try {
        m_thread = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

void DriveWatcher::Run(std::stop_token stop) {
    while (!stop.stop_requested() && m_events.Wait() == DriveWatchEvents::Wake::Rescan) {
        Scan(stop);
    }
    m_running = false;
}

void DriveWatcher::Scan(std::stop_token stop) {
    PostWindowMessage(m_window, UM_SCAN_STARTED);
    const CardScan scan = m_cards.ScanDrives();
    // Waits for the window, so playback has stopped and the views are hidden before the build
    // below begins.
    m_ui.Call(
        [this] {
            if (m_view) {
                m_view->StopPlayback();
                m_view->HideCardViews();
            }
        },
        stop);
    if (scan.count > 0) {
        PostWindowMessage(m_window, UM_ENUM_STARTED);
        const BuildOutcome outcome = m_catalogue.BuildCatalogue(m_cards.Selection(), stop);
        PostWindowMessage(m_window, UM_ENUM_DONE, outcome.skippedFiles);
        m_cards.SetNoCard(false);
    } else {
        // The catalogue and the rows stay; the window clears the category highlight when
        // it handles UM_DRIVES_FOUND.
        m_cards.SetNoCard(true);
    }
    // Posted last, after SetNoCard(), because the window may handle the message at once on its own
    // thread and must find the flag already updated.
    PostWindowMessage(m_window, UM_DRIVES_FOUND);
}

// ---- CardRescanWorker ---------------------------------------------------------------------

CardRescanWorker::CardRescanWorker(QObject* window, CardDiscovery& cards, CardCatalogue& catalogue,
                                   std::function<void()> cardListReady)
    : m_cards(cards),
      m_catalogue(catalogue),
      m_cardListReady(std::move(cardListReady)),
      m_ui(window) {}

CardRescanWorker::~CardRescanWorker() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

bool CardRescanWorker::Start() {
    // Held through the join as well: Run() clears m_running under this lock and takes it no more,
    // so once false is read here the join waits only for the thread to return.
    std::lock_guard lock(m_stateLock);
    if (m_running) {
        m_again = true;
        return true;
    }
    if (m_thread.joinable()) {
        m_thread.join();  // has ended: it cleared m_running as its last step
    }
    m_running = true;
    m_again = false;
    try {
        m_thread = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

bool CardRescanWorker::Running() const {
    std::lock_guard lock(m_stateLock);
    return m_running;
}

void CardRescanWorker::Run(std::stop_token stop) {
    const auto takeAgain = [&] {
        std::lock_guard lock(m_stateLock);
        // A pending request is dropped once a stop is requested, so teardown does not begin
        // another build.
        const bool again = m_again && !stop.stop_requested();
        m_again = false;
        return again;
    };
    for (;;) {
        m_ui.Send(UM_ENUM_STARTED, 0, 0, stop);
        const BuildOutcome outcome = m_catalogue.BuildCatalogue(m_cards.Selection(), stop);
        m_ui.Send(UM_ENUM_DONE, outcome.skippedFiles, 0, stop);
        if (takeAgain()) {
            continue;
        }
        // On the window's thread, where letter buttons call Start: a card chosen before
        // this runs keeps the list unready for the build that follows.
        m_ui.Call(
            [this] {
                bool again = false;
                {
                    // The lock ends with this block, before the callback runs: the mutex is not
                    // recursive, and a callback that called Start() or Running() would otherwise
                    // deadlock.
                    std::lock_guard lock(m_stateLock);
                    again = m_again;
                }
                if (!again && m_cardListReady) {
                    m_cardListReady();
                }
            },
            stop);
        // Testing m_again and clearing m_running under one lock closes the gap between them. A
        // Start() that comes just before sets m_again and gets another build from this loop; one
        // that comes just after sees m_running false and launches a new thread.
        std::lock_guard lock(m_stateLock);
        if (!m_again || stop.stop_requested()) {
            m_running = false;
            return;
        }
        m_again = false;
    }
}

}  // namespace kestro
