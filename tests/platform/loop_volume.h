// A disk image with a real file system, made by its mkfs and loop-mounted in the test
// process's private mount namespace (tests/archive/scratch_mount.h) for the object's life.
#pragma once

#include <string>

namespace kestro::test {

// Runs `command` through the shell; its exit status (-1 when it could not run).
int RunShell(const std::string& command);
// `text` quoted for the shell.
std::string ShellQuoted(const std::string& text);

enum class VolumeType { Ext4, Vfat };

class LoopVolume {
  public:
    // Makes "<folder>.img" of that type with that UUID (ext4: "xxxxxxxx-xxxx-...", FAT: eight
    // hex digits, shown as "XXXX-XXXX") and mounts it on `folder`, which is made.
    LoopVolume(const std::string& folder, VolumeType type, const std::string& uuid);
    ~LoopVolume();
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    bool Mounted() const { return m_mounted; }
    // Why it is not mounted (for the skip message).
    const std::string& Problem() const { return m_problem; }
    const std::string& Folder() const { return m_folder; }

  private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_problem;
};

}  // namespace kestro::test
