// The desktop's trash: which trash a file goes to (the home trash, the trash of the file's own
// mount), the record the file managers read to put it back, names that clash, links, and the
// failures that leave the file where it was and no record behind.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/trash.h"
#include "tests/archive/scratch_mount.h"
#include "tests/platform/loop_volume.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::TempDir;

constexpr size_t kMb = 1 << 20;

// Sets an environment variable for the object's life.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
        ::tzset();
    }
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
        ::tzset();
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The names in `folder`, sorted; none when it does not exist.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Canonical(const std::string& folder) {
    return std::filesystem::canonical(folder).string();
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// %XX back to bytes (any hex case, as a reader of records must accept).
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

struct Record {
    std::string path;  // decoded
    std::string deletionDate;
};

// A record in the shape the file managers read: the group line, then Path with only URL-safe
// characters and %XX escapes, then DeletionDate as YYYY-MM-DDThh:mm:ss.
std::optional<Record> ParseRecord(const std::string& text) {
    static const std::regex shape(
        "\\[Trash Info\\]\nPath=([A-Za-z0-9\\-_.!~*'()/%]+)\n"
        "DeletionDate=([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})\n");
    std::smatch match;
    if (!std::regex_match(text, match, shape)) {
        return std::nullopt;
    }
    return Record{PercentDecoded(match[1].str()), match[2].str()};
}

// The time a DeletionDate names, read as local time.
std::time_t LocalTimeOf(const std::string& date) {
    std::tm local{};
    ::strptime(date.c_str(), "%Y-%m-%dT%H:%M:%S", &local);
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Puts a trashed file back where its record says (`base` for a relative Path) and removes the
// record, as a file manager's "restore" does.
void Restore(const TrashResult& trashed, const std::string& base = {}) {
    const std::optional<Record> record = ParseRecord(ReadText(trashed.infoPath));
    ASSERT_TRUE(record) << ReadText(trashed.infoPath);
    const std::string original = base.empty() ? record->path : base + "/" + record->path;
    ASSERT_EQ(::rename(trashed.trashedPath.c_str(), original.c_str()), 0) << original;
    ASSERT_EQ(::unlink(trashed.infoPath.c_str()), 0);
}

class TrashTest : public ::testing::Test {
  protected:
    std::string HomeTrash() const { return m_top.file("data") + "/Trash"; }
    // A folder below the test's folder, made.
    std::string Folder(const std::string& name) const {
        const std::string folder = m_top.file(name);
        std::filesystem::create_directories(folder);
        return folder;
    }

    TempDir m_top;
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", m_top.file("data")};
    const std::string m_uid = std::to_string(::getuid());
};

// A file on the home trash's file system goes there under its own name, with a record of its
// absolute path (percent-encoded: any byte of a name survives) and the local time. The local
// time is checked in a zone far from UTC.
TEST_F(TrashTest, AFileGoesToTheHomeTrashWithItsRecord) {
    const ScopedEnvironment zone("TZ", "XYZ-9");
    const std::string longName = std::string(250, 'x') + ".mp4";
    const struct {
        const char* what;
        std::string name;
        bool relative;  // given relative to the current folder
    } cases[] = {
        {"plain", "clip.mp4", false},
        {"blank, percent, ampersand, plus", "front 100% & back+1.mp4", false},
        {"UTF-8", "\xE8\xB5\xB0\xE8\xA1\x8C \xE8\xA8\x98\xE9\x8C\xB2.mp4", false},
        {"line break", "two\nlines.txt", false},
        {"given relative", "relative.mp4", true},
        {"name too long for a record beside it", longName, false},
    };
    const std::string folder = Folder("rec");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/" + c.name;
        WriteText(path, c.name);
        const std::time_t before = std::time(nullptr);
        TrashResult result;
        if (c.relative) {
            const std::string current = std::filesystem::current_path().string();
            ASSERT_EQ(::chdir(folder.c_str()), 0);
            result = MoveToTrash(c.name);
            ASSERT_EQ(::chdir(current.c_str()), 0);
        } else {
            result = MoveToTrash(path);
        }
        const std::time_t after = std::time(nullptr);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(FolderOf(result.trashedPath), HomeTrash() + "/files");
        const std::string entry = NameOf(result.trashedPath);
        EXPECT_EQ(result.infoPath, HomeTrash() + "/info/" + entry + ".trashinfo");
        if (c.name.size() + 10 <= 255) {
            EXPECT_EQ(entry, c.name);
        } else {
            EXPECT_LE(NameOf(result.infoPath).size(), 255u);
            EXPECT_EQ(entry.substr(entry.size() - 4), ".mp4");
        }
        EXPECT_EQ(ReadText(result.trashedPath), c.name);
        const std::optional<Record> record = ParseRecord(ReadText(result.infoPath));
        ASSERT_TRUE(record) << ReadText(result.infoPath);
        EXPECT_EQ(record->path, Canonical(folder) + "/" + c.name);
        const std::time_t deleted = LocalTimeOf(record->deletionDate);
        EXPECT_GE(deleted, before - 1) << record->deletionDate;
        EXPECT_LE(deleted, after + 1) << record->deletionDate;
    }
    struct stat st {};
    ASSERT_EQ(::stat(HomeTrash().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Files of the same name get entries of their own, an entry of "files" without a record is
// never replaced, and every record leads back to its own file.
TEST_F(TrashTest, FilesOfTheSameNameGetEntriesOfTheirOwnAndAllComeBack) {
    const std::string a = Folder("a") + "/clip.mp4";
    const std::string b = Folder("b") + "/clip.mp4";
    const std::string c = Folder("c") + "/clip.mp4";
    WriteText(a, "first");
    WriteText(b, "second");
    WriteText(c, "third");

    const TrashResult first = MoveToTrash(a);
    const TrashResult second = MoveToTrash(b);
    ASSERT_TRUE(first.ok && second.ok) << first.error << " " << second.error;
    EXPECT_EQ(NameOf(first.trashedPath), "clip.mp4");
    EXPECT_EQ(NameOf(second.trashedPath), "clip.2.mp4");
    EXPECT_EQ(NameOf(second.infoPath), "clip.2.mp4.trashinfo");

    // Left by something else: a file in the trash without its record.
    WriteText(HomeTrash() + "/files/clip.3.mp4", "stray");
    const TrashResult third = MoveToTrash(c);
    ASSERT_TRUE(third.ok) << third.error;
    EXPECT_EQ(NameOf(third.trashedPath), "clip.4.mp4");
    EXPECT_EQ(ReadText(HomeTrash() + "/files/clip.3.mp4"), "stray");
    EXPECT_EQ(Names(HomeTrash() + "/info"),
              (std::vector<std::string>{"clip.2.mp4.trashinfo", "clip.4.mp4.trashinfo",
                                        "clip.mp4.trashinfo"}));

    Restore(second);
    Restore(first);
    Restore(third);
    EXPECT_EQ(ReadText(a), "first");
    EXPECT_EQ(ReadText(b), "second");
    EXPECT_EQ(ReadText(c), "third");
    EXPECT_EQ(Names(HomeTrash() + "/files"), std::vector<std::string>{"clip.3.mp4"});
    EXPECT_TRUE(Names(HomeTrash() + "/info").empty());
}

// A link is trashed as the link, also one that leads nowhere; its target stays.
TEST_F(TrashTest, ALinkIsTrashedAsTheLink) {
    const std::string folder = Folder("rec");
    WriteText(folder + "/target.mp4", "target");
    ASSERT_EQ(::symlink("target.mp4", (folder + "/link.mp4").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere.mp4", (folder + "/dangling.mp4").c_str()), 0);
    for (const char* name : {"link.mp4", "dangling.mp4"}) {
        SCOPED_TRACE(name);
        const TrashResult result = MoveToTrash(folder + "/" + name);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_FALSE(Exists(folder + "/" + name));
        struct stat st {};
        ASSERT_EQ(::lstat(result.trashedPath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        const std::optional<Record> record = ParseRecord(ReadText(result.infoPath));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->path, Canonical(folder) + "/" + name);
    }
    EXPECT_EQ(ReadText(folder + "/target.mp4"), "target");
    EXPECT_EQ(Names(HomeTrash() + "/files"),
              (std::vector<std::string>{"dangling.mp4", "link.mp4"}));
}

// The file systems a file can be on apart from the home trash's.
enum class OtherMount { Tmpfs, Ext4, Vfat, BindMount };

const char* NameOf(OtherMount kind) {
    switch (kind) {
        case OtherMount::Tmpfs:
            return "Tmpfs";
        case OtherMount::Ext4:
            return "Ext4";
        case OtherMount::Vfat:
            return "Vfat";
        case OtherMount::BindMount:
            return "BindMount";
    }
    return "";
}

void PrintTo(OtherMount kind, std::ostream* out) {
    *out << NameOf(kind);
}

// Mounts one of them on `folder` (made) for the object's life.
class MountedVolume {
  public:
    MountedVolume(const TempDir& top, const std::string& folder, OtherMount kind) {
        if (!test::PrivateMountsAvailable()) {
            m_problem = "no private mounts here";
            return;
        }
        switch (kind) {
            case OtherMount::Tmpfs:
                std::filesystem::create_directories(folder);
                m_tmpfs.emplace(folder, 16 * kMb);
                m_mounted = m_tmpfs->Mounted();
                break;
            case OtherMount::Ext4:
            case OtherMount::Vfat:
                m_loop.emplace(
                    folder,
                    kind == OtherMount::Ext4 ? test::VolumeType::Ext4 : test::VolumeType::Vfat,
                    kind == OtherMount::Ext4 ? "0e3b8a52-4d7c-4c1e-9f0a-5b6c7d8e9f10" : "0BAD0BAD");
                m_mounted = m_loop->Mounted();
                m_problem = m_loop->Problem();
                break;
            case OtherMount::BindMount: {
                // The same file system as the home trash, seen through a second mount: a
                // rename between the two mounts is refused (EXDEV).
                const std::string source = top.file("bind-source");
                std::filesystem::create_directories(source);
                std::filesystem::create_directories(folder);
                m_mounted = ::mount(source.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
                if (m_mounted) {
                    m_bound = folder;
                }
                break;
            }
        }
        if (!m_mounted && m_problem.empty()) {
            m_problem = "cannot mount";
        }
    }
    ~MountedVolume() {
        if (!m_bound.empty()) {
            ::umount2(m_bound.c_str(), MNT_DETACH);
        }
    }
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::string& Problem() const { return m_problem; }

  private:
    std::optional<test::ScratchMount> m_tmpfs;
    std::optional<test::LoopVolume> m_loop;
    std::string m_bound;
    bool m_mounted = false;
    std::string m_problem;
};

class OtherMountTrashTest : public TrashTest, public ::testing::WithParamInterface<OtherMount> {};

// A file on another mount goes to that mount's ".Trash-$uid" (made with mode 0700), never to
// the home trash, with a record of its path relative to the mount's top; it comes back from
// there.
TEST_P(OtherMountTrashTest, AFileGoesToItsMountsOwnTrash) {
    const std::string top = m_top.file("card");
    const MountedVolume volume(m_top, top, GetParam());
    if (!volume.Mounted()) {
        GTEST_SKIP() << volume.Problem();
    }
    std::filesystem::create_directories(top + "/DCIM/Front");
    const std::string path = top + "/DCIM/Front/clip 1.mp4";
    WriteText(path, "recording");

    const TrashResult result = MoveToTrash(path);
    ASSERT_TRUE(result.ok) << result.error;
    const std::string trash = top + "/.Trash-" + m_uid;
    EXPECT_EQ(result.trashedPath, trash + "/files/clip 1.mp4");
    EXPECT_EQ(result.infoPath, trash + "/info/clip 1.mp4.trashinfo");
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadText(result.trashedPath), "recording");
    EXPECT_TRUE(Names(HomeTrash() + "/files").empty());
    const std::optional<Record> record = ParseRecord(ReadText(result.infoPath));
    ASSERT_TRUE(record) << ReadText(result.infoPath);
    EXPECT_EQ(record->path, "DCIM/Front/clip 1.mp4");
    if (GetParam() != OtherMount::Vfat) {  // FAT has no permission bits to keep
        struct stat st {};
        ASSERT_EQ(::lstat(trash.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    Restore(result, top);
    EXPECT_EQ(ReadText(path), "recording");
}

INSTANTIATE_TEST_SUITE_P(Mounts, OtherMountTrashTest,
                         ::testing::Values(OtherMount::Tmpfs, OtherMount::Ext4, OtherMount::Vfat,
                                           OtherMount::BindMount),
                         [](const ::testing::TestParamInfo<OtherMount>& info) {
                             return std::string(NameOf(info.param));
                         });

// A mount's shared ".Trash" is used (through "$uid" in it) only when it is a real folder with
// the sticky bit; otherwise, and when "$uid" in it is no folder of ours, ".Trash-$uid".
TEST_F(TrashTest, AMountsSharedTrashOnlyWhenItIsAStickyFolder) {
    if (!test::PrivateMountsAvailable()) {
        GTEST_SKIP() << "no private mounts here";
    }
    const struct {
        const char* what;
        // Prepares the mount at the folder given.
        void (*prepare)(const std::string& top, const std::string& uid);
        bool shared;  // expected in ".Trash/$uid", else in ".Trash-$uid"
    } cases[] = {
        {"no .Trash", [](const std::string&, const std::string&) {}, false},
        {"sticky .Trash",
         [](const std::string& top, const std::string&) {
             ::mkdir((top + "/.Trash").c_str(), 0777);
             ::chmod((top + "/.Trash").c_str(), 01777);
         },
         true},
        {".Trash without the sticky bit",
         [](const std::string& top, const std::string&) {
             ::mkdir((top + "/.Trash").c_str(), 0777);
             ::chmod((top + "/.Trash").c_str(), 0777);
         },
         false},
        {".Trash a link to a sticky folder",
         [](const std::string& top, const std::string&) {
             ::mkdir((top + "/elsewhere").c_str(), 0777);
             ::chmod((top + "/elsewhere").c_str(), 01777);
             ::symlink("elsewhere", (top + "/.Trash").c_str());
         },
         false},
        {"sticky .Trash with a file as $uid",
         [](const std::string& top, const std::string& uid) {
             ::mkdir((top + "/.Trash").c_str(), 0777);
             ::chmod((top + "/.Trash").c_str(), 01777);
             std::ofstream(top + "/.Trash/" + uid) << "planted";
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string top = Folder(std::string("card-") + std::to_string(&c - cases));
        const test::ScratchMount mount(top, 4 * kMb);
        ASSERT_TRUE(mount.Mounted());
        c.prepare(top, m_uid);
        WriteText(top + "/clip.mp4", "recording");
        const TrashResult result = MoveToTrash(top + "/clip.mp4");
        ASSERT_TRUE(result.ok) << result.error;
        const std::string trash = c.shared ? top + "/.Trash/" + m_uid : top + "/.Trash-" + m_uid;
        EXPECT_EQ(result.trashedPath, trash + "/files/clip.mp4");
        const std::optional<Record> record = ParseRecord(ReadText(result.infoPath));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->path, "clip.mp4");
        if (Exists(top + "/elsewhere")) {
            EXPECT_TRUE(Names(top + "/elsewhere").empty());
        }
    }
}

// Runs MoveToTrash as the user `uid` in a child process: 0 when trashed, else the error.
int TrashAsUser(uid_t uid, const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) {
            ::_exit(255);
        }
        const TrashResult result = MoveToTrash(path);
        ::_exit(result.ok ? 0 : std::min(result.error, 254));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A file that cannot be put in the trash of its own file system stays where it is, and no
// record of it is left in any trash (also when the record was made before the rename failed).
TEST_F(TrashTest, AFileThatCannotBeTrashedStaysAndLeavesNoRecord) {
    if (!test::PrivateMountsAvailable()) {
        GTEST_SKIP() << "no private mounts here";
    }
    // A file that does not exist: an error, and no trash is made for it.
    const TrashResult missing = MoveToTrash(m_top.file("missing.mp4"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(Exists(HomeTrash()));

    constexpr uid_t kOtherUser = 65534;
    const struct {
        const char* what;
        // Puts the file (written, on its mount) in the situation.
        void (*prepare)(const std::string& top, const std::string& uid, test::ScratchMount*);
        bool asOtherUser;
        int error;
        bool onMount;  // the file on its own tmpfs, else beside the home trash
    } cases[] = {
        {"read-only mount",
         [](const std::string&, const std::string&, test::ScratchMount* mount) {
             ASSERT_TRUE(mount->RemountReadOnly());
         },
         false, EROFS, true},
        {"the mount's trash a link",
         [](const std::string& top, const std::string& uid, test::ScratchMount*) {
             ::mkdir((top + "/planted").c_str(), 0700);
             ::symlink("planted", (top + "/.Trash-" + uid).c_str());
         },
         false, ELOOP, true},
        {"the mount's trash another user's",
         [](const std::string& top, const std::string& uid, test::ScratchMount*) {
             ::mkdir((top + "/.Trash-" + uid).c_str(), 0700);
             ASSERT_EQ(::chown((top + "/.Trash-" + uid).c_str(), 12345, 12345), 0);
         },
         false, EPERM, true},
        {"no permission to move the file (its record made first)",
         [](const std::string&, const std::string&, test::ScratchMount*) {}, true, EACCES, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string top = Folder(std::string("case-") + std::to_string(&c - cases));
        std::optional<test::ScratchMount> mount;
        if (c.onMount) {
            mount.emplace(top, 4 * kMb);
            ASSERT_TRUE(mount->Mounted());
        }
        const std::string path = top + "/clip.mp4";
        WriteText(path, "recording");
        if (c.asOtherUser) {
            // The other user's home trash is theirs, the file's folder is not.
            ASSERT_EQ(::chmod(m_top.path().c_str(), 0755), 0);
            std::filesystem::create_directories(m_top.file("data"));
            ASSERT_EQ(::chown(m_top.file("data").c_str(), kOtherUser, kOtherUser), 0);
        }
        c.prepare(top, m_uid, mount ? &*mount : nullptr);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        const int error = c.asOtherUser ? TrashAsUser(kOtherUser, path) : [&] {
            const TrashResult result = MoveToTrash(path);
            EXPECT_TRUE(result.trashedPath.empty() && result.infoPath.empty());
            return result.ok ? 0 : result.error;
        }();
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ReadText(path), "recording");
        EXPECT_TRUE(Names(HomeTrash() + "/info").empty());
        EXPECT_TRUE(Names(top + "/.Trash-" + m_uid + "/info").empty());
        EXPECT_TRUE(Names(top + "/planted").empty());
        if (c.asOtherUser) {
            EXPECT_TRUE(Exists(HomeTrash() + "/info")) << "the record's folder was never made";
        }
    }
}

}  // namespace
}  // namespace kestro
