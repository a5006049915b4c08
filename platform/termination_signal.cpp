#include "platform/termination_signal.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace kestro {
namespace {

sigset_t TerminationSignals() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    return mask;
}

// In a child process after fork(): the programs the viewer starts (the desktop's handler for
// the manual or a link, and what that handler starts) must keep the signals' usual actions.
// Only async-signal-safe calls here (the set's functions are).
void UnblockInChild() {
    const sigset_t mask = TerminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
}

}  // namespace

bool BlockTerminationSignals() {
    const sigset_t mask = TerminationSignals();
    if (pthread_sigmask(SIG_BLOCK, &mask, nullptr) != 0) {
        return false;
    }
    static const bool childUnblocks = pthread_atfork(nullptr, nullptr, &UnblockInChild) == 0;
    return childUnblocks;
}

bool QuitOnTerminationSignals() {
    const sigset_t mask = TerminationSignals();
    QCoreApplication* application = QCoreApplication::instance();
    const int fd = application ? signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC) : -1;
    if (fd < 0) {
        pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
        return false;
    }
    // Owned by the application object: the notifier and the descriptor live as long as the
    // event loop that reads them.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, application, [fd] {
        signalfd_siginfo info;
        while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        // exit rather than quit: newer Qt versions let quit ask every window to close first,
        // and the main window answers a close request with the quit question.
        QCoreApplication::exit(0);
    });
    QObject::connect(notifier, &QObject::destroyed, [fd] { close(fd); });
    return true;
}

}  // namespace kestro
