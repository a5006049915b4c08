// Small file systems for tests of full and read-only disks: a tmpfs of a chosen size,
// mounted in the test process's own mount namespace, so nothing outside the process sees it.
// Needs the right to unshare and mount (root in a container); tests skip their real-disk
// cases without it and keep the cases that fail writes through the engine's write seam.
#pragma once

#include <cstddef>
#include <string>

namespace kestro::test {

// Called first thing in main, before any thread exists: gives the process its own private
// mount namespace. False when the system does not allow it.
bool EnterPrivateMounts();
bool PrivateMountsAvailable();

// A tmpfs mounted on the existing folder `folder` for the object's life.
class ScratchMount {
  public:
    ScratchMount(const std::string& folder, size_t sizeBytes, bool readOnly = false);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return m_mounted; }
    // Makes the mounted file system read-only (after files were put on it).
    bool RemountReadOnly();

  private:
    std::string m_folder;
    size_t m_sizeBytes;
    bool m_mounted = false;
};

}  // namespace kestro::test
