/*
 * Runs one thread that sleeps in poll() and posts a message when the mount table changes. Start
 * opens the table and the wake descriptor and passes the table to Run, which closes it. Stop
 * signals the wake descriptor, joins the thread and only then closes that descriptor, since Run
 * polls it until it ends.
 */
#include "platform/mount_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/window_message.h"

namespace kestro {

MountWatcher::MountWatcher(QObject* target, IdNumber message, std::string mountInfoPath)
    : m_target(target), m_message(message), m_mountInfoPath(std::move(mountInfoPath)) {}

MountWatcher::~MountWatcher() {
    Stop();
}

bool MountWatcher::Start() {
    if (m_thread.joinable()) {
        return true;
    }
    const int tableFd = open(m_mountInfoPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (tableFd < 0) {
        return false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        close(tableFd);
        return false;
    }
    // Set before the thread exists, so that the false of a Run that ends at once is not
    // overwritten by this true.
    m_running = true;
    try {
        m_thread = std::thread([this, tableFd] { Run(tableFd); });
    } catch (const std::system_error&) {
        m_running = false;
        close(tableFd);
        close(m_wakeFd);
        m_wakeFd = -1;
        return false;
    }
    return true;
}

void MountWatcher::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    // Adding 1 to the eventfd's counter makes it readable, which ends the poll() in Run.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    close(m_wakeFd);
    m_wakeFd = -1;
}

void MountWatcher::Run(int tableFd) {
    pollfd fds[2] = {{tableFd, POLLPRI, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        fds[0].revents = 0;
        fds[1].revents = 0;
        const int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // When both descriptors are ready, stopping wins and the change is not posted.
        if (fds[1].revents != 0) {
            break;
        }
        // The kernel reports a changed table once per change as POLLPRI (with POLLERR).
        if ((fds[0].revents & (POLLPRI | POLLERR)) != 0) {
            PostWindowMessage(m_target, m_message);
        }
        if ((fds[0].revents & POLLNVAL) != 0) {
            break;
        }
    }
    close(tableFd);
    m_running = false;
}

}  // namespace kestro
