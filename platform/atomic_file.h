// Files that are never seen half-written and never replace a file unasked: what the backup
// and the clip export write.
//
// Each file is written as an unnamed file in its target folder (open(O_TMPFILE)) where the
// file system allows it, so that nothing of an unfinished file can ever be seen in the
// folder, whatever ends the process (a kill leaves nothing); elsewhere (FAT and exFAT cards,
// some network mounts, no /proc) under a hidden temporary name ".NAME.part-XXXXXX", removed on
// every failure and cancel. Only when every file of a job is complete and flushed are the
// files given their names, all or none (CommitAll): without `replace` a name that exists is
// never replaced; with it, the older files are kept under hidden names until every file is in
// place and put back when one fails. A target that is the job's source file (the same device
// and inode, also through a link) is refused whatever `replace` says.
//
// Failures are system error numbers; WriteFaultOf is the one table that tells the user's
// reason (a missing folder, no permission, a full disk, ...) from them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kestro {

// What a failure to create, write, flush or name a target file means to the user.
enum class WriteFault {
    FolderMissing,  // the target folder does not exist
    NotWritable,    // no permission, or a read-only file system
    DiskFull,       // no space left, over the quota, or larger than the file system takes
    PathTooLong,    // a target path or name is too long for the system
    Other,          // any other failure while writing, flushing or renaming
};
WriteFault WriteFaultOf(int error);

// The status of enumeration `Status` for a write failure with errno `error`: Status must
// name TargetFolderMissing, TargetNotWritable, DiskFull, PathTooLong and WriteFailed.
template <typename Status>
Status TargetStatusOf(int error) {
    switch (WriteFaultOf(error)) {
        case WriteFault::FolderMissing:
            return Status::TargetFolderMissing;
        case WriteFault::NotWritable:
            return Status::TargetNotWritable;
        case WriteFault::DiskFull:
            return Status::DiskFull;
        case WriteFault::PathTooLong:
            return Status::PathTooLong;
        case WriteFault::Other:
            break;
    }
    return Status::WriteFailed;
}

// Renames `from` to `to` unless `to` exists (EEXIST then; nothing changes). File systems
// without RENAME_NOREPLACE (some network mounts) get a hard link and the old name removed,
// and without hard links a look before the rename. 0 or errno.
int RenameNoReplace(const std::string& from, const std::string& to);

// Temporary names of a target start with this (tests look for leftovers with it):
// "<folder>/.<name>.part-".
std::string TemporaryPrefix(const std::string& finalPath);

// The file system object a path names (following links), to tell a target that is the
// source itself.
struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};
FileIdentity IdentityOf(const std::string& path);
FileIdentity IdentityOfOpenFile(int fd);

// Why targets cannot be written or named.
enum class TargetFault {
    None,    // all well
    Exists,  // a file of a target's name exists and replacing it was not agreed to (EEXIST)
    Folder,  // a folder of a target's name (EISDIR)
    Source,  // a target names the source file
    System,  // a system call failed with `error`
};
struct TargetCheck {
    TargetFault fault = TargetFault::None;
    int error = 0;     // errno where there is one
    std::string path;  // the target concerned
    bool ok() const { return fault == TargetFault::None; }
};

// Looks at the final paths of a job before anything is written: a path naming `source` is
// refused whatever `replace` says, a folder is refused, an existing file is refused unless
// `replace`.
TargetCheck CheckTargets(const std::vector<std::string>& finalPaths, const FileIdentity& source,
                         bool replace);

// One file being written, until it has its final name.
class AtomicFile {
  public:
    explicit AtomicFile(std::string finalPath);
    // Unless committed: an unnamed file goes with its descriptor, a named temporary is
    // removed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the empty file (mode 0666 less the umask): unnamed in the final path's folder,
    // or, where the file system has no unnamed files, exclusively under a hidden temporary
    // name there. 0 or errno.
    int Create();
    // Writes the file's data to the disk. 0 or errno.
    int Flush();

    // The file, open for reading and writing for the object's whole life; -1 before Create.
    int fd() const { return m_fd; }
    // A path that opens the file while it is written: "/proc/self/fd/N" for an unnamed file
    // (held open by this object), the temporary name otherwise.
    const std::string& temporaryPath() const { return m_temporaryPath; }
    const std::string& finalPath() const { return m_finalPath; }
    // Another final name in the same folder, before the file is named (a name that was
    // found taken: the library keeps both files under free names).
    void SetFinalName(const std::string& name);
    bool unnamed() const { return m_unnamed; }
    bool committed() const { return m_committed; }

  private:
    friend class FileCommit;
    std::string m_finalPath;
    std::string m_temporaryPath;
    int m_fd = -1;           // the file, open for its whole life
    bool m_unnamed = false;  // created with O_TMPFILE
    // The file's name in the folder before its final one: the named temporary, or where an
    // unnamed file was linked to be exchanged with an older file. Empty when it has none.
    std::string m_hiddenPath;
    // After it took its final name in a replace: the older file of that name, kept under a
    // hidden name until every file of the job is in place. Empty when none.
    std::string m_backupPath;
    bool m_placed = false;  // has its final name, the job not yet committed
    bool m_committed = false;
};

// Gives every file its final name, or none: without `replace` a name that exists already is
// never replaced (Exists); with it, older files are kept under hidden names until every file
// is in place and put back when one fails. A final path naming `source` is refused. Flushes
// each file first and the folders after. On any failure the folders are as they were.
TargetCheck CommitAll(AtomicFile* const* files, size_t count, bool replace,
                      const FileIdentity& source);

}  // namespace kestro
