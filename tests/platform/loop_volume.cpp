/*
 * Formats a disk image in a file and loop-mounts it, by running shell commands and judging them by
 * their exit status. The constructor goes through its steps in order and stops at the first that
 * fails, leaving a reason in text instead of throwing, so a caller must ask whether the volume is
 * mounted before using the folder. The destructor unmounts only what was mounted.
 */
#include "tests/platform/loop_volume.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "tests/archive/scratch_mount.h"

namespace kestro::test {

int RunShell(const std::string& command) {
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not an exit code: a command ending with "exit 3" gives 3
    // only through WEXITSTATUS.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and
        // opens it again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

LoopVolume::LoopVolume(const std::string& folder, VolumeType type, const std::string& uuid)
    : m_folder(folder) {
    if (!PrivateMountsAvailable()) {
        m_problem = "no private mounts here";
        return;
    }
    if (::mkdir(folder.c_str(), 0755) != 0) {
        m_problem = "cannot make " + folder;
        return;
    }
    const std::string image = ShellQuoted(folder + ".img");
    const std::string make =
        type == VolumeType::Ext4
            ? "truncate -s 8M " + image + " && mkfs.ext4 -q -F -U " + uuid + " " + image
            : "mkfs.vfat -i " + uuid + " -C " + image + " 1024";
    if (RunShell(make + " > /dev/null 2>&1") != 0) {
        m_problem = "mkfs failed: " + make;
        return;
    }
    m_mounted =
        RunShell("mount -o loop " + image + " " + ShellQuoted(folder) + " > /dev/null 2>&1") == 0;
    if (!m_mounted) {
        m_problem =
            std::string(type == VolumeType::Ext4 ? "ext4" : "vfat") + " cannot be mounted here";
    }
}

LoopVolume::~LoopVolume() {
    if (m_mounted) {
        // The loop device goes with the last use of the mount (mount -o loop sets autoclear).
        RunShell("umount " + ShellQuoted(m_folder) + " > /dev/null 2>&1 || umount -l " +
                 ShellQuoted(m_folder));
    }
}

}  // namespace kestro::test
