// Ends the event loop on SIGTERM, SIGINT and SIGHUP (a session ending, kill, Ctrl+C), so that
// the viewer stops its threads and closes its files as on a normal quit.
//
// The signals are blocked in every thread and read from a signalfd on the user-interface
// thread. Handlers that libraries install later (the map's browser engine takes SIGTERM for
// its own shutdown, which does not end this process) never run, because the signals never
// reach a thread that accepts them. Processes the viewer starts through fork() (detached
// programs such as the desktop's handler for the manual) get them unblocked again.
#pragma once

#include <functional>
#include <thread>

namespace kestro {

// First thing in main, before the application object and any thread exist: new threads
// inherit the blocked signals. Returns false when the mask could not be set or the unblocking
// in children could not be registered.
bool BlockTerminationSignals();

// Once the QCoreApplication exists: a termination signal then quits its event loop. Returns
// false when the signals could not be read; they are unblocked again and keep their default
// action.
bool QuitOnTerminationSignals();

// For a program without an event loop (the command line's long tasks): after
// BlockTerminationSignals, waits for a termination signal on a thread of its own and calls
// `onSignal` there with the first one's number (later ones are taken and dropped), so the
// program can stop its work and clean up before it ends. The destructor ends the thread.
class TerminationSignalWatch {
  public:
    explicit TerminationSignalWatch(std::function<void(int signalNumber)> onSignal);
    ~TerminationSignalWatch();
    TerminationSignalWatch(const TerminationSignalWatch&) = delete;
    TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

    // False when the signals could not be read (they keep their default action then).
    bool watching() const { return m_thread.joinable(); }

  private:
    void Watch();

    std::function<void(int)> m_onSignal;  // called on the watching thread only
    int m_signalFd = -1;                  // read by the watching thread; closed after it is joined
    int m_wakeFd = -1;                    // eventfd the destructor writes to end the thread
    std::thread m_thread;
};

}  // namespace kestro
