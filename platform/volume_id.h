// Which volume a path is on, by its file system's UUID: how a camera card is known again
// when it comes back, whatever drive letter or mount point it gets.
//
// The mount holding the path is found by its device (st_dev, and /proc/self/mountinfo for
// file systems that report an anonymous device, such as btrfs). The UUID is the name of the
// link in /dev/disk/by-uuid/ that leads to that block device; where there is none (no udev, as
// in containers, or a device udev has not seen yet), the device is read with libblkid, which
// needs read access to the device node (root, or a user of the "disk" group).
//
// UUIDs read as the system shows them: "1234-ABCD" for FAT, "xxxxxxxx-xxxx-..." (lower case)
// for ext4.
#pragma once

#include <optional>
#include <string>

namespace kestro {

// The UUID of the file system holding `path` (a file or a folder, links followed). Nothing
// when the path does not exist, when its file system lives on no block device (tmpfs, network
// shares, fuse) or has no UUID, or when the device cannot be read. Callers that need to know
// such a volume again go by the folder's path instead.
// `byUuidFolder`: the udev links looked at first (tests hand in their own).
std::optional<std::string> FileSystemUuidOf(const std::string& path,
                                            const std::string& byUuidFolder = "/dev/disk/by-uuid");

// What a card is known by when it comes back: the UUID of its file system when `folder` is
// the root of a mount that has one (a card in a reader, wherever it is mounted), else the
// folder's absolute path (a folder of recordings, or a copy of a card on a larger disk, whose
// disk's UUID would stand for every folder on it). Empty when the folder does not exist.
std::string CardIdOf(const std::string& folder,
                     const std::string& byUuidFolder = "/dev/disk/by-uuid");

}  // namespace kestro
