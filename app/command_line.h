// The viewer's command line, read before Qt starts (so that --help, --version and a wrong
// argument need no display):
//   kestro [--card DIR]... [--] [FILE...] [Qt's own options]
//   kestro --help | --version
// Arguments are the file system's bytes, never decoded.
#pragma once

#include <string>
#include <vector>

namespace kestro {

struct CommandLine {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    std::vector<std::string> cardFolders;  // each --card DIR (or --card=DIR), in order
    std::vector<std::string> files;        // FILE..., as given (absolute after ResolveFiles)
    std::string error;                     // Fail: the one-line reason, without the program name
    int exitStatus = 0;                    // Fail: 2 for wrong usage, 1 for a file
};

// Reads `arguments` (without the program name). Qt's own options (-platform NAME,
// -style NAME, -display DISPLAY, ..., with one dash or two) and their values are left for
// Qt; --help and --version win over everything else; an unknown option or --card without
// its folder is a Fail with status 2.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Makes each file's path absolute from `currentFolder` with its folder's real path (links
// and ".." resolved; the name itself kept) and checks that it is a file that can be read:
// otherwise the command line becomes a Fail with status 1 naming the file as given.
void ResolveFiles(CommandLine& commandLine, const std::string& currentFolder);

}  // namespace kestro
