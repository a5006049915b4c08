// What the library's tests share: the back end under test (made through a factory, so a
// second back end runs the same cases), cards written by cardgen, child processes and a
// snapshot of a folder tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/library_index.h"

namespace kestro::test {

// A back end: opens an index (one connection) of the library folder. A second back end adds
// its row to LibraryBackEnds() and every parameterised case runs on it too.
struct LibraryBackEnd {
    std::string name;
    std::function<std::unique_ptr<LibraryIndex>(const std::string& libraryFolder)> open;
};
std::vector<LibraryBackEnd> LibraryBackEnds();

// A fresh folder under the test's temporary folder, removed at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// Runs a shell command; its exit status (-1 when it did not end normally) and what it wrote
// on standard output.
struct CommandResult {
    int status = -1;
    std::string out;
};
CommandResult RunCommand(const std::string& command);

std::string BinDir();
// Writes a card with cardgen (short recordings, small pictures) into `folder`; `extra` more
// options.
void WriteCard(const std::string& folder, const std::string& extra = {});
// Writes one recording at `path`.
void WriteRecording(const std::string& path, const std::string& extra = {});

// Every file below `folder`: relative path -> size, modification time (ns), SHA-256.
struct FileSnapshot {
    int64_t size = 0;
    int64_t mtimeNs = 0;
    std::string sha256;
    friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;
};
std::map<std::string, FileSnapshot> SnapshotTree(const std::string& folder);
// The regular files below `folder` (relative paths), hidden ones included.
std::vector<std::string> FilesBelow(const std::string& folder);

}  // namespace kestro::test
