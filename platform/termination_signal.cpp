#include "platform/termination_signal.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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

TerminationSignalWatch::TerminationSignalWatch(std::function<void(int)> onSignal)
    : m_onSignal(std::move(onSignal)) {
    const sigset_t mask = TerminationSignals();
    m_signalFd = signalfd(-1, &mask, SFD_CLOEXEC);
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (m_signalFd < 0 || m_wakeFd < 0) {
        pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
        return;
    }
    m_thread = std::thread([this] { Watch(); });
}

TerminationSignalWatch::~TerminationSignalWatch() {
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        while (write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    if (m_signalFd >= 0) {
        close(m_signalFd);
    }
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
    }
}

void TerminationSignalWatch::Watch() {
    bool told = false;
    for (;;) {
        pollfd waits[2] = {{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (waits[1].revents != 0) {
            return;
        }
        if (waits[0].revents == 0) {
            continue;
        }
        signalfd_siginfo info;
        const ssize_t got = read(m_signalFd, &info, sizeof info);
        if (got < 0 && errno != EINTR) {
            return;
        }
        if (got == static_cast<ssize_t>(sizeof info) && !told) {
            told = true;
            m_onSignal(static_cast<int>(info.ssi_signo));
        }
    }
}

}  // namespace kestro
