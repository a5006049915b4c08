// The two workers of the card discovery.
//
// DriveWatcher waits on the drive watch events. On "rescan" it scans the drives, stops
// playback, hides the card's views and, when a card is present, rebuilds the catalogue,
// reporting each stage by a posted window message (UM_SCAN_STARTED, UM_ENUM_STARTED,
// UM_ENUM_DONE, UM_DRIVES_FOUND). On "quit" it ends.
//
// CardRescanWorker rebuilds the catalogue for the card chosen with a drive-letter button,
// with UM_ENUM_STARTED and UM_ENUM_DONE sent synchronously (their handlers have run before
// it goes on). At most one runs; a letter chosen while it runs makes it build once more
// afterwards, for the card chosen last.
//
// Both are owned by the main window: their destructors stop them and join their threads.
// The window's own calls that they make (stop playback, hide the views, the sent messages,
// "card list ready") run on the window's thread while the worker waits; a worker that is
// being destroyed gives those up, so teardown cannot deadlock.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "catalogue/camera_card.h"
#include "catalogue/catalogue.h"
#include "platform/drive_watch_events.h"
#include "platform/ui_thread_call.h"

namespace kestro {

// What the drive watcher has the window do when a scan starts: called on the window's thread
// while the watcher waits. The window's owner of the card list implements it.
class DriveWatcherView {
  public:
    virtual ~DriveWatcherView() = default;
    virtual void StopPlayback() = 0;   // as the Stop command does
    virtual void HideCardViews() = 0;  // the card list panel and the four video windows
};

class DriveWatcher {
  public:
    // `window` receives the messages, and its thread runs `view`'s calls (none when null).
    // All references and `view` must outlive the watcher.
    DriveWatcher(QObject* window, DriveWatchEvents& events, CardDiscovery& cards,
                 CardCatalogue& catalogue, DriveWatcherView* view = nullptr);
    ~DriveWatcher();
    DriveWatcher(const DriveWatcher&) = delete;
    DriveWatcher& operator=(const DriveWatcher&) = delete;

    // Starts the thread unless it runs. False when it cannot be started.
    bool Start();
    bool Running() const { return m_running.load(); }

  private:
    void Run(std::stop_token stop);
    void Scan(std::stop_token stop);

    QObject* const m_window;
    DriveWatchEvents& m_events;
    CardDiscovery& m_cards;
    CardCatalogue& m_catalogue;
    DriveWatcherView* const m_view;  // called on the window's thread only
    const UiThreadCaller m_ui;
    std::atomic<bool> m_running{false};
    std::jthread m_thread;  // started and joined by the owner's thread
};

class CardRescanWorker {
  public:
    // `cardListReady` runs on the window's thread after the last build (sets the card list
    // panel's m_cardListReady).
    CardRescanWorker(QObject* window, CardDiscovery& cards, CardCatalogue& catalogue,
                     std::function<void()> cardListReady = {});
    ~CardRescanWorker();
    CardRescanWorker(const CardRescanWorker&) = delete;
    CardRescanWorker& operator=(const CardRescanWorker&) = delete;

    // After a letter button has chosen the card: rebuilds its catalogue. While a rebuild
    // runs, one more follows it instead. False when the thread cannot be started.
    bool Start();
    bool Running() const;

  private:
    void Run(std::stop_token stop);

    CardDiscovery& m_cards;
    CardCatalogue& m_catalogue;
    const std::function<void()> m_cardListReady;
    const UiThreadCaller m_ui;

    mutable std::mutex m_stateLock;
    bool m_running = false;  // guarded by m_stateLock
    bool m_again = false;    // guarded by m_stateLock: another card was chosen meanwhile
    std::jthread m_thread;   // started and joined by the owner's thread
};

}  // namespace kestro
