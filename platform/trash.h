// Moving a file to the desktop's trash, from where the user gets it back with the file
// manager: what the library does with the recordings it makes room from.
//
// Where a file goes: a file on the file system of the home trash ("$XDG_DATA_HOME/Trash",
// "~/.local/share/Trash" without it) goes there; a file on any other mount goes to the trash
// at the top of that mount: "$topdir/.Trash/$uid" when "$topdir/.Trash" is a folder (not a
// link) with the sticky bit, else "$topdir/.Trash-$uid" (made with mode 0700). A trash that
// is missing is made; one that is a link or a folder of another user is never used. A file is
// only ever renamed into a trash on its own file system, never copied: when that cannot be
// done it stays where it is and the result is an error.
//
// How: the record "info/NAME.trashinfo" is created first, exclusively, which claims NAME
// ("clip.mp4", then "clip.2.mp4", "clip.3.mp4", ...; an entry of "files/" without a record
// is never replaced either), written and flushed; then the file is renamed to "files/NAME".
// When the rename fails the record is removed. A kill in between leaves at most a record
// without its file, which file managers drop; the file is never lost. The record is
//   [Trash Info]
//   Path=<the file's path, percent-encoded: absolute in the home trash, relative to $topdir
//         in a mount's trash>
//   DeletionDate=YYYY-MM-DDThh:mm:ss (local time)
// A link is trashed as the link (its target stays). Folders can be trashed too; the trash's
// "directorysizes" cache is not written (readers that find no entry measure the folder).
//
// Thread-safe: no state; the environment (XDG_DATA_HOME, HOME) is read on every call.
#pragma once

#include <string>

namespace kestro {

struct TrashResult {
    bool ok = false;
    int error = 0;            // errno when !ok (ENOENT: no such file; EROFS, EACCES, ...)
    std::string trashedPath;  // when ok: where the file is now, "<trash>/files/NAME"
    std::string infoPath;     // when ok: its record, "<trash>/info/NAME.trashinfo"
};

// Moves `path` (absolute or relative to the current folder) to the trash of its file system.
TrashResult MoveToTrash(const std::string& path);

// "$XDG_DATA_HOME/Trash" when XDG_DATA_HOME is an absolute path, else
// "$HOME/.local/share/Trash" (the home folder of the user's account without HOME); empty when
// there is no home folder.
std::string HomeTrashFolder();

}  // namespace kestro
