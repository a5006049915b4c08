// Where an export writes: files of the target names are replaced only when the user agreed,
// the recording itself never; the files get their names all together or not at all, and a
// failure leaves the folder as it was. While an export runs no name of it is in the folder
// (unnamed files), so even a killed export leaves nothing; where the file system has no
// unnamed files (a FAT card, or a process whose opens with O_TMPFILE are refused) the hidden
// temporaries are removed when kestro-dump is stopped by a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_engine.h"
#include "export/output_file.h"
#include "tests/archive/scratch_mount.h"
#include "tests/export/export_fixture.h"
#include "tests/support/avi_fixture.h"

extern char** environ;

namespace kestro {
namespace {

using test::Fixture;
using test::FixturePath;
using test::TempDir;

const char* ModeName(ExportMode mode) {
    return mode == ExportMode::Copy ? "copy" : "composite";
}

// A private copy of the four-channel recording: tests here try to write onto it.
std::string CopyOfRecording(const TempDir& folder) {
    const std::string path = folder.file("20261130_120048_E.CDR");
    EXPECT_TRUE(test::WriteFileBytes(path, test::ReadFileBytes(FixturePath(Fixture::H264Four))));
    return path;
}

ExportRequest Request(ExportMode mode, const std::string& recording, const std::string& target) {
    ExportRequest request;
    request.sourcePath = recording;
    request.target = target;
    request.mode = mode;
    request.toSec = 2;
    request.width = 320;
    request.height = 180;
    request.overlay = ExportOverlay{false, false, false, false};
    return request;
}

std::string Base(const std::string& recording) {
    return RecordingBaseName(recording);
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

const std::vector<uint8_t> kOlder = {'o', 'l', 'd', 'e', 'r'};

// Whether the file system of `folder` makes unnamed files (tmpfs, ext4, xfs, btrfs do; an
// overlay on an older kernel does not, and the export then falls back to named ones).
bool MakesUnnamedFiles(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

TEST(ExportTargets, ExistingFilesAreReplacedOnlyWhenAgreed) {
    for (const ExportMode mode : {ExportMode::Copy, ExportMode::Composite}) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(ModeName(mode)) + (replace ? ", replace" : ", no replace"));
            TempDir source;
            TempDir out;
            const std::string recording = CopyOfRecording(source);
            const std::string older = mode == ExportMode::Copy
                                          ? out.file(ChannelFileName(Base(recording), 0))
                                          : out.file("clip.mp4");
            ASSERT_TRUE(test::WriteFileBytes(older, kOlder));
            ExportRequest request =
                Request(mode, recording, mode == ExportMode::Copy ? out.path() : older);
            request.replaceExisting = replace;
            const ExportResult result = RunExport(request);
            if (!replace) {
                EXPECT_EQ(result.status, ExportStatus::TargetExists) << ExportFailureReason(result);
                EXPECT_EQ(result.systemError, EEXIST);
                EXPECT_NE(ExportFailureReason(result).find(older), std::string::npos)
                    << "the reason names the file: " << ExportFailureReason(result);
                EXPECT_EQ(test::ReadFileBytes(older), kOlder);
                EXPECT_EQ(test::FolderNames(out.path()).size(), 1u);
            } else {
                ASSERT_EQ(result.status, ExportStatus::Ok) << ExportFailureReason(result);
                EXPECT_EQ(test::ProbeValue(older, "v:0", "nb_read_frames"), "60");
                EXPECT_EQ(test::FolderNames(out.path()).size(), mode == ExportMode::Copy ? 5u : 1u)
                    << "no older file kept aside";
            }
        }
    }
}

TEST(ExportTargets, TheRecordingItselfIsNeverATarget) {
    const struct {
        const char* what;
        ExportMode mode;
        // Makes the target in `out` for `recording`; returns the request's target.
        std::function<std::string(const TempDir& out, const std::string& recording)> make;
    } cases[] = {
        {"composite onto the recording", ExportMode::Composite,
         [](const TempDir&, const std::string& recording) { return recording; }},
        {"composite onto a link to it", ExportMode::Composite,
         [](const TempDir& out, const std::string& recording) {
             const std::string link = out.file("clip.mp4");
             EXPECT_EQ(::symlink(recording.c_str(), link.c_str()), 0);
             return link;
         }},
        {"copy where a channel's file is the recording", ExportMode::Copy,
         [](const TempDir& out, const std::string& recording) {
             const std::string name = out.file(ChannelFileName(Base(recording), 1));
             EXPECT_EQ(::link(recording.c_str(), name.c_str()), 0);
             return out.path();
         }},
    };
    for (const auto& c : cases) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (replace ? ", replace" : ""));
            TempDir source;
            TempDir out;
            const std::string recording = CopyOfRecording(source);
            const std::vector<uint8_t> bytes = test::ReadFileBytes(recording);
            const std::vector<std::string> sourceNames = test::FolderNames(source.path());
            ExportRequest request = Request(c.mode, recording, c.make(out, recording));
            const std::vector<std::string> outNames = test::FolderNames(out.path());
            request.replaceExisting = replace;
            const ExportResult result = RunExport(request);
            EXPECT_EQ(result.status, ExportStatus::InvalidRequest) << ExportFailureReason(result);
            EXPECT_NE(ExportFailureReason(result).find("recording"), std::string::npos)
                << ExportFailureReason(result);
            EXPECT_EQ(test::ReadFileBytes(recording), bytes);
            EXPECT_EQ(test::FolderNames(source.path()), sourceNames);
            EXPECT_EQ(test::FolderNames(out.path()), outNames);
        }
    }
}

// What another program puts at a target name while the export runs.
enum class Intruder { File, Folder, LinkToRecording };

// Another program puts something at a target name while the export runs: the commit meets it
// when the other files may already have their names, and takes them all back.
TEST(ExportTargets, TheFilesGetTheirNamesAllOrNone) {
    const struct {
        const char* what;
        bool replace;
        const char* name;  // of the target that another program takes; "@N" channel N, else gpx
        Intruder thing;
        ExportStatus status;
    } cases[] = {
        {"a file at channel 2's name", false, "@2", Intruder::File, ExportStatus::TargetExists},
        {"a folder at the GPX's name", true, "gpx", Intruder::Folder, ExportStatus::InvalidRequest},
        {"the recording at channel 1's name", true, "@1", Intruder::LinkToRecording,
         ExportStatus::InvalidRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir source;
        TempDir out;
        const std::string recording = CopyOfRecording(source);
        const std::string base = Base(recording);
        // Older files of the first channel's name (replaced and restored when replacing).
        const std::string older = out.file(ChannelFileName(base, 0));
        if (c.replace) {
            ASSERT_TRUE(test::WriteFileBytes(older, kOlder));
        }
        const std::string taken = c.name[0] == '@'
                                      ? out.file(ChannelFileName(base, c.name[1] - '0'))
                                      : out.file(GpxFileName(base));
        ExportRequest request = Request(ExportMode::Copy, recording, out.path());
        request.replaceExisting = c.replace;
        bool done = false;
        const ExportResult result = RunExport(request, {}, [&](double fraction, double) {
            if (fraction < 0.5 || done) {
                return;
            }
            done = true;
            switch (c.thing) {
                case Intruder::File:
                    EXPECT_TRUE(test::WriteFileBytes(taken, {1, 2, 3}));
                    break;
                case Intruder::Folder:
                    EXPECT_EQ(::mkdir(taken.c_str(), 0755), 0);
                    break;
                case Intruder::LinkToRecording:
                    EXPECT_EQ(::link(recording.c_str(), taken.c_str()), 0);
                    break;
            }
        });
        ASSERT_TRUE(done);
        EXPECT_EQ(result.status, c.status) << ExportFailureReason(result);
        EXPECT_TRUE(result.files.empty());
        std::vector<std::string> names = {taken.substr(taken.rfind('/') + 1)};
        if (c.replace) {
            names.push_back(ChannelFileName(base, 0));
            EXPECT_EQ(test::ReadFileBytes(older), kOlder) << "the older file is back";
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(test::FolderNames(out.path()), names) << "the folder as it was";
        switch (c.thing) {
            case Intruder::File:
                EXPECT_EQ(test::ReadFileBytes(taken), (std::vector<uint8_t>{1, 2, 3}));
                break;
            case Intruder::Folder:
                EXPECT_TRUE(IsFolder(taken));
                break;
            case Intruder::LinkToRecording:
                EXPECT_EQ(test::ReadFileBytes(taken), test::ReadFileBytes(recording));
                break;
        }
    }
}

// While an export writes, its folder holds none of its names, not even hidden ones: on the
// system's disk and on a tmpfs.
TEST(ExportTargets, NoNameAppearsWhileTheExportWrites) {
    TempDir top;
    const std::string disk = top.file("tmpfs");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    test::ScratchMount mount(disk, 64 << 20);
    std::vector<std::string> folders = {top.file("disk")};
    ASSERT_EQ(::mkdir(folders[0].c_str(), 0755), 0);
    if (mount.Mounted()) {
        folders.push_back(disk);
    }
    for (const std::string& folder : folders) {
        if (!MakesUnnamedFiles(folder)) {
            std::printf("[ SKIPPED  ] %s: no unnamed files on this file system\n", folder.c_str());
            continue;
        }
        for (const ExportMode mode : {ExportMode::Copy, ExportMode::Composite}) {
            SCOPED_TRACE(folder + " " + ModeName(mode));
            ExportRequest request =
                Request(mode, FixturePath(Fixture::H264Four),
                        mode == ExportMode::Copy ? folder : folder + "/clip.mp4");
            request.toSec = kRangeOpen;
            int looks = 0;
            std::vector<std::string> seen;
            const ExportResult result = RunExport(request, {}, [&](double fraction, double) {
                if (fraction < 1.0) {
                    ++looks;
                    for (const std::string& name : test::FolderNames(folder)) {
                        seen.push_back(name);
                    }
                }
            });
            ASSERT_EQ(result.status, ExportStatus::Ok) << ExportFailureReason(result);
            EXPECT_GT(looks, 10);
            EXPECT_TRUE(seen.empty()) << "seen while writing: " << seen.front();
            // The index in front: the copy's reserved room, the composite's moved data (the
            // muxer reads the unnamed file again by its /proc name for that).
            for (const std::string& file : result.files) {
                if (file.ends_with(".mp4")) {
                    const std::vector<uint8_t> bytes = test::ReadFileBytes(file);
                    const std::string text(bytes.begin(), bytes.end());
                    EXPECT_LT(text.find("moov"), text.find("mdat")) << file;
                    EXPECT_EQ(test::RunCommand("ffmpeg -nostdin -v error -i " + test::Quoted(file) +
                                               " -f null - 2>&1"),
                              0)
                        << file;
                }
                ::unlink(file.c_str());
            }
        }
    }
}

// ---- kestro-dump export as a separate process -------------------------------------------

// A child process with its standard error read line by line.
class Child {
  public:
    Child(const std::vector<std::string>& arguments, const std::string& home) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            return;
        }
        // Everything the child needs is made before the fork: only exec after it.
        std::vector<char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        m_home = "HOME=" + home;
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e) {
            if (std::string_view(*e).rfind("HOME=", 0) != 0) {
                envp.push_back(*e);
            }
        }
        envp.push_back(m_home.data());
        envp.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(pipeFds[1], 2);
            ::dup2(null, 1);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(null);
        ::close(pipeFds[1]);
        m_errors = ::fdopen(pipeFds[0], "r");
    }
    ~Child() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_errors) {
            std::fclose(m_errors);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_pid > 0 && m_errors; }
    // The next line of standard error; false at its end.
    bool ReadLine(std::string& line) {
        char* text = nullptr;
        size_t size = 0;
        const ssize_t got = ::getline(&text, &size, m_errors);
        line = got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
        std::free(text);
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        return got > 0;
    }
    // Reads standard error up to a progress line of at least `percent`; false when the
    // child ended its output first. `each` sees every progress line.
    bool ReadProgressTo(double percent, const std::function<void()>& each = {}) {
        std::string line;
        while (ReadLine(line)) {
            if (line.rfind("export ", 0) == 0) {
                if (each) {
                    each();
                }
                if (std::atof(line.c_str() + 7) >= percent) {
                    return true;
                }
            } else {
                m_other += line + "\n";
            }
        }
        return false;
    }
    void Signal(int signal) { ::kill(m_pid, signal); }
    // The wait status.
    int Wait() {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        return status;
    }
    // Standard error after the progress lines read so far, to its end.
    std::string Rest() {
        std::string line;
        while (ReadLine(line)) {
            m_other += line + "\n";
        }
        return m_other;
    }

  private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    std::FILE* m_errors = nullptr;
    std::string m_home;
    std::string m_other;
};

std::string Dump() {
    return std::string(KESTRO_BIN_DIR) + "/kestro-dump";
}

// A composite export long enough to be stopped part-way (full HD, the whole recording).
std::vector<std::string> LongExport(const std::string& target) {
    return {"export",    FixturePath(Fixture::H264Four),
            "--out",     target,
            "--mode",    "composite",
            "--size",    "1920x1080",
            "--overlay", "none"};
}

TEST(ExportKill, AKilledExportLeavesTheFolderAsItWas) {
    TempDir home;
    TempDir out;
    if (!MakesUnnamedFiles(out.path())) {
        GTEST_SKIP() << "no unnamed files on the file system of " << out.path();
    }
    ASSERT_TRUE(test::WriteFileBytes(out.file("older.mp4"), kOlder));
    std::vector<std::string> arguments = LongExport(out.file("clip.mp4"));
    arguments.insert(arguments.begin(), Dump());
    Child child(arguments, home.path());
    ASSERT_TRUE(child.started());
    std::vector<std::string> seen;
    ASSERT_TRUE(child.ReadProgressTo(30, [&] {
        if (test::FolderNames(out.path()) != std::vector<std::string>{"older.mp4"}) {
            seen = test::FolderNames(out.path());
        }
    })) << child.Rest();
    child.Signal(SIGKILL);
    const int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the export ended before it was killed";
    EXPECT_TRUE(seen.empty()) << "a name of the export appeared: " << seen.back();
    EXPECT_EQ(test::FolderNames(out.path()), std::vector<std::string>{"older.mp4"});
    EXPECT_EQ(test::ReadFileBytes(out.file("older.mp4")), kOlder);
}

// A FAT image mounted in the test's private mount namespace (the child processes share it).
class FatImage {
  public:
    explicit FatImage(const TempDir& top) : m_folder(top.file("card")) {
        const std::string image = top.file("card.img");
        if (!test::PrivateMountsAvailable() || ::mkdir(m_folder.c_str(), 0755) != 0 ||
            test::RunCommand("mkfs.vfat -C " + test::Quoted(image) + " 65536 > /dev/null 2>&1") !=
                0) {
            return;
        }
        m_mounted = test::RunCommand("mount -o loop,umask=000 " + test::Quoted(image) + " " +
                                     test::Quoted(m_folder) + " > /dev/null 2>&1") == 0;
    }
    ~FatImage() {
        if (m_mounted) {
            test::RunCommand("umount -l " + test::Quoted(m_folder));
        }
    }
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;
    bool mounted() const { return m_mounted; }
    const std::string& folder() const { return m_folder; }

  private:
    std::string m_folder;
    bool m_mounted = false;
};

// Without unnamed files the export writes a hidden temporary; a termination signal stops the
// export, which removes it, and kestro-dump ends with 128 + the signal's number.
TEST(ExportKill, WithoutUnnamedFilesASignalRemovesTheTemporary) {
    const std::string filter = std::string(KESTRO_BIN_DIR) + "/no_unnamed_files";
    const struct {
        const char* what;
        bool fatCard;  // else a process whose opens with O_TMPFILE the kernel refuses
        int signal;
        int exitStatus;
    } cases[] = {
        {"FAT card, SIGTERM", true, SIGTERM, 143},
        {"refused O_TMPFILE, SIGTERM", false, SIGTERM, 143},
        {"refused O_TMPFILE, SIGINT", false, SIGINT, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        TempDir top;
        FatImage card(top);
        std::string folder = top.path();
        if (c.fatCard) {
            if (!card.mounted()) {
                std::printf("[ SKIPPED  ] %s: no FAT file system can be mounted here\n", c.what);
                continue;
            }
            folder = card.folder();
        }
        std::vector<std::string> arguments = LongExport(folder + "/clip.mp4");
        arguments.insert(arguments.begin(), Dump());
        if (!c.fatCard) {
            arguments.insert(arguments.begin(), filter);
        }
        const std::vector<std::string> before = test::FolderNames(folder);
        Child child(arguments, home.path());
        ASSERT_TRUE(child.started());
        if (!child.ReadProgressTo(30)) {
            const std::string rest = child.Rest();
            const int status = child.Wait();
            if (!c.fatCard && WIFEXITED(status) && WEXITSTATUS(status) == 125) {
                std::printf("[ SKIPPED  ] %s: %s", c.what, rest.c_str());
                continue;  // no seccomp filter here
            }
            FAIL() << "no progress: " << rest;
        }
        // The fallback: a hidden temporary of the target's name is there while writing.
        std::vector<std::string> names = test::FolderNames(folder);
        const std::string prefix = TemporaryPrefix(folder + "/clip.mp4");
        const std::string hidden = prefix.substr(prefix.rfind('/') + 1);
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n.rfind(hidden, 0) == 0;
        })) << "no hidden temporary while writing";
        child.Signal(c.signal);
        const std::string rest = child.Rest();
        const int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), c.exitStatus) << rest;
        EXPECT_NE(rest.find("kestro-dump export: stopped by signal"), std::string::npos) << rest;
        EXPECT_EQ(test::FolderNames(folder), before) << "nothing left behind";
    }
}

}  // namespace
}  // namespace kestro
