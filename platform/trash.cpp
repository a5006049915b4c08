#include "platform/trash.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/drives.h"

namespace kestro {
namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
// How many names ("clip.mp4", "clip.2.mp4", ...) are tried before giving up.
constexpr int kMaxNameTries = 100000;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // 0 or errno.
    int Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

  private:
    int m_fd;
};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The path without trailing slashes (the root stays "/").
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::optional<std::string> CanonicalFolder(const std::string& folder) {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    std::string text(resolved);
    std::free(resolved);
    return text;
}

// The file's path as the record keeps it: bytes other than letters, digits, "-_.!~*'()" and
// "/" as %XX, so that any byte of a name (a blank, "%", a line break) survives the line.
std::string PercentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool kept = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') ||
                          std::string_view("-_.!~*'()/").find(c) != std::string_view::npos;
        if (kept) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xF]);
        }
    }
    return out;
}

std::string DeletionDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The `n`th name tried for a file named `name`: the name itself, then "stem.N.ext" (the
// extension stays last for the file manager). Shortened at a character's boundary so that the
// record's name ("NAME.trashinfo") fits a folder entry.
std::string EntryName(const std::string& name, int n) {
    const size_t limit = NAME_MAX - kInfoSuffix.size();
    std::string stem = name;
    std::string extension;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    const std::string number = n > 1 ? "." + std::to_string(n) : std::string();
    const size_t tail = number.size() + extension.size();
    if (stem.size() + tail > limit) {
        size_t keep = limit - tail;
        // Never cut into a UTF-8 sequence: back off its continuation bytes and its lead.
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        stem.resize(keep);
    }
    return stem + number + extension;
}

// The folder exists as a folder of ours (made with mode 0700 when missing), not a link unless
// `linkAllowed`. 0 or errno.
int OwnFolder(const std::string& path, bool linkAllowed = false) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return errno;
    }
    struct stat st {};
    if ((linkAllowed ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        return errno;
    }
    if (S_ISLNK(st.st_mode)) {
        return ELOOP;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    return st.st_uid == ::getuid() ? 0 : EPERM;
}

// A trash folder with its "files" and "info" folders, made where missing. Only the home trash
// may be a link (the user's own choice of place); a mount's trash is shared ground. 0 or
// errno.
int PrepareTrash(const std::string& trash, bool linkAllowed = false) {
    int error = OwnFolder(trash, linkAllowed);
    if (error == 0) {
        error = OwnFolder(trash + "/files");
    }
    if (error == 0) {
        error = OwnFolder(trash + "/info");
    }
    return error;
}

// Every missing folder down to `folder` made with mode 0700 (the user's data folders). 0 or
// errno.
int MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos) {
            return 0;
        }
    }
}

// The device of `path`, or of the nearest folder above it that exists.
std::optional<dev_t> DeviceOfNearest(std::string path) {
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            return st.st_dev;
        }
        if (path == "/" || errno != ENOENT) {
            return std::nullopt;
        }
        path = FolderOf(path);
    }
}

int WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Writes and flushes the record `infoPath` (created exclusively). 0, or errno with no record
// left behind; EEXIST when the name is taken.
int WriteRecord(const std::string& infoPath, const std::string& pathValue) {
    FileDescriptor fd(
        ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return errno;
    }
    const std::string text = "[Trash Info]\nPath=" + PercentEncoded(pathValue) +
                             "\nDeletionDate=" + DeletionDateNow() + "\n";
    int error = WriteAll(fd.get(), text);
    // Flushed before the file moves, so that a file in the trash always has its record.
    if (error == 0 && ::fsync(fd.get()) != 0 && errno != EINVAL) {
        error = errno;
    }
    const int closeError = fd.Close();
    if (error == 0) {
        error = closeError;
    }
    if (error != 0) {
        ::unlink(infoPath.c_str());
    }
    return error;
}

// Claims a name in `trash` (prepared) and renames `path` into it.
TrashResult TrashInto(const std::string& trash, const std::string& path, const std::string& name,
                      const std::string& pathValue) {
    TrashResult result;
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string entry = EntryName(name, n);
        const std::string infoPath = trash + "/info/" + entry + std::string(kInfoSuffix);
        const int recordError = WriteRecord(infoPath, pathValue);
        if (recordError == EEXIST) {
            continue;
        }
        if (recordError != 0) {
            result.error = recordError;
            return result;
        }
        const std::string trashedPath = trash + "/files/" + entry;
        const int moveError = RenameNoReplace(path, trashedPath);
        if (moveError == 0) {
            result.ok = true;
            result.trashedPath = trashedPath;
            result.infoPath = infoPath;
            return result;
        }
        ::unlink(infoPath.c_str());
        if (moveError != EEXIST) {  // EEXIST: a file without its record holds the name
            result.error = moveError;
            return result;
        }
    }
    result.error = EEXIST;
    return result;
}

std::optional<std::vector<MountEntry>> ReadMountTable() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ParseMountInfo(text);
}

// The top folder of the file system holding `folder` (canonical, on `device`): the mount
// point, or the highest folder below it still on `device` (a file system within a mount,
// such as a btrfs subvolume).
std::optional<std::string> TopFolderOf(const std::string& folder, dev_t device) {
    const std::optional<std::vector<MountEntry>> mounts = ReadMountTable();
    if (!mounts) {
        return std::nullopt;
    }
    const std::optional<MountEntry> mount =
        MountHolding(*mounts, folder, major(device), minor(device));
    if (!mount) {
        return std::nullopt;
    }
    std::string top = folder;
    while (top != mount->mountPoint && top != "/") {
        const std::string up = FolderOf(top);
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) {
            break;
        }
        top = up;
    }
    return top;
}

// The trash of the mount whose top folder is `top`: "$top/.Trash/$uid" when "$top/.Trash"
// is a folder (not a link) with the sticky bit and that folder can be had, else
// "$top/.Trash-$uid". Empty with `error` when neither can be had.
std::string TopTrashOf(const std::string& top, int& error) {
    const std::string base = top == "/" ? std::string() : top;
    const std::string uid = std::to_string(::getuid());
    const std::string shared = base + "/.Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const std::string mine = shared + "/" + uid;
        if (PrepareTrash(mine) == 0) {
            return mine;
        }
    }
    const std::string own = base + "/.Trash-" + uid;
    error = PrepareTrash(own);
    return error == 0 ? own : std::string();
}

TrashResult Failed(int error) {
    TrashResult result;
    result.error = error;
    return result;
}

}  // namespace

std::string HomeTrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return WithoutTrailingSlashes(dataHome) + "/Trash";
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
        home = env;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            home = found->pw_dir;
        }
    }
    if (home.empty()) {
        return {};
    }
    home = WithoutTrailingSlashes(home);
    return (home == "/" ? std::string() : home) + "/.local/share/Trash";
}

TrashResult MoveToTrash(const std::string& given) {
    if (given.empty()) {
        return Failed(ENOENT);
    }
    std::string path = WithoutTrailingSlashes(given);
    if (path.front() != '/') {
        const std::optional<std::string> current = CanonicalFolder(".");
        if (!current) {
            return Failed(errno);
        }
        path = (*current == "/" ? std::string() : *current) + "/" + path;
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") {
        return Failed(EINVAL);
    }
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0) {
        return Failed(errno);
    }
    const std::optional<std::string> folder = CanonicalFolder(FolderOf(path));
    if (!folder) {
        return Failed(errno);
    }
    const std::string canonical = (*folder == "/" ? std::string() : *folder) + "/" + name;

    const std::string homeTrash = HomeTrashFolder();
    if (!homeTrash.empty() && DeviceOfNearest(homeTrash) == file.st_dev) {
        int error = MakeFolders(FolderOf(homeTrash));
        if (error == 0) {
            error = PrepareTrash(homeTrash, true);
        }
        if (error != 0) {
            return Failed(error);
        }
        TrashResult result = TrashInto(homeTrash, path, name, canonical);
        // EXDEV: the same file system mounted twice (a bind mount); its own mount's trash
        // takes it then.
        if (result.ok || result.error != EXDEV) {
            return result;
        }
    }

    const std::optional<std::string> top = TopFolderOf(*folder, file.st_dev);
    if (!top) {
        return Failed(ENOENT);
    }
    int error = 0;
    const std::string trash = TopTrashOf(*top, error);
    if (trash.empty()) {
        return Failed(error);
    }
    const std::string relative =
        *top == "/" ? canonical.substr(1) : canonical.substr(top->size() + 1);
    return TrashInto(trash, path, name, relative);
}

}  // namespace kestro
