/*
 * Moves the process into a private mount namespace once, then mounts a size-limited tmpfs per
 * ScratchMount and detaches it in the destructor. Until that first step has succeeded the
 * constructor mounts nothing, so callers must check Mounted().
 */
#include "tests/archive/scratch_mount.h"

#include <sched.h>
#include <sys/mount.h>

namespace kestro::test {

namespace {
bool g_privateMounts = false;  // set once in main, before any thread
}

bool EnterPrivateMounts() {
    // A new namespace alone still passes mounts on through shared mount points; the recursive
    // MS_PRIVATE stops that.
    g_privateMounts = ::unshare(CLONE_NEWNS) == 0 &&
                      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return g_privateMounts;
}

bool PrivateMountsAvailable() {
    return g_privateMounts;
}

ScratchMount::ScratchMount(const std::string& folder, size_t sizeBytes, bool readOnly)
    : m_folder(folder), m_sizeBytes(sizeBytes) {
    if (!g_privateMounts) {
        return;
    }
    const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0777";
    m_mounted =
        ::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

ScratchMount::~ScratchMount() {
    // MNT_DETACH lets the unmount succeed even while files are open.
    if (m_mounted) {
        ::umount2(m_folder.c_str(), MNT_DETACH);
    }
}

bool ScratchMount::RemountReadOnly() {
    if (!m_mounted) {
        return false;
    }
    const std::string options = "size=" + std::to_string(m_sizeBytes);
    return ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options.c_str()) ==
           0;
}

}  // namespace kestro::test
