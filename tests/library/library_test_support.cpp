/*
 * Gives library tests their surroundings: temporary folders, recordings made by running the
 * cardgen program, and views of a folder tree to compare before and after an operation. The
 * writers go through the shell and fail the running test if cardgen exits with an error. The tree
 * functions key their results by path relative to the folder, so trees in different places can be
 * compared.
 */
#include "tests/library/library_test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "library/library_files.h"
#include "library/sqlite_library_index.h"

namespace kestro::test {

std::vector<LibraryBackEnd> LibraryBackEnds() {
    return {{"sqlite", [](const std::string& folder) { return OpenSqliteLibraryIndex(folder); }}};
}

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestro-library-XXXXXX";
    // mkdtemp fills in the X's inside pattern itself; on failure m_path stays empty, which tells
    // the destructor there is nothing to remove.
    if (mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern;
    }
}

TempFolder::~TempFolder() {
    if (!m_path.empty()) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
}

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.out.append(buffer, n);
    }
    const int status = pclose(pipe);
    // An exit code of 3 gives 3; a shell ended by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string BinDir() {
    return KESTRO_BIN_DIR;
}

void WriteCard(const std::string& folder, const std::string& extra) {
    // The folder is single-quoted, so it must not contain a single quote; extra is unquoted so the
    // shell splits it into separate options.
    const std::string command = BinDir() + "/cardgen '" + folder +
                                "' --seconds 2 --size 96x64 --channels 1 --fps 25 --jobs 2 " +
                                extra + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void WriteRecording(const std::string& path, const std::string& extra) {
    const std::string command = BinDir() + "/cardgen --file '" + path +
                                "' --seconds 2 --size 96x64 --channels 1 --fps 25 " + extra +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::map<std::string, FileSnapshot> SnapshotTree(const std::string& folder) {
    std::map<std::string, FileSnapshot> snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat info {};
        // lstat describes a symbolic link itself, not its target.
        if (lstat(entry.path().c_str(), &info) != 0) {
            continue;
        }
        FileSnapshot file;
        file.size = info.st_size;
        file.mtimeNs =
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        // Folders and links get an entry too, with an empty hash.
        if (S_ISREG(info.st_mode)) {
            file.sha256 = HashFileFromDisk(entry.path()).sha256;
        }
        snapshot[std::filesystem::relative(entry.path(), folder).string()] = file;
    }
    return snapshot;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
        }
    }
    // Directory iteration has no specified order; sorting makes lists comparable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace kestro::test
