/*
 * Turns the argument strings into a CommandLine in two steps that run in order. ParseCommandLine
 * only sorts strings and never touches the file system; ResolveFiles then checks the collected
 * files on disk and rewrites them in place. Both report failure through Fail, which builds a fresh
 * CommandLine, so folders and files gathered until then are dropped and only the reason and exit
 * status remain.
 */
#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kestro {

namespace {

// Qt's options for every application (QGuiApplication, QApplication, the X11 platform), which
// QApplication takes off the command line itself.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "title",         "name",
};
// Compared after "=value" is cut off, so a value can be attached to these names, but the following
// argument is never skipped for them.
constexpr std::array<std::string_view, 7> kQtOptionsAlone = {
    "reverse", "widgetcount", "nograb", "dograb", "sync", "qmljsdebugger", "testability",
};

// The option's name without its dashes and "=value", when `argument` is one of Qt's.
bool IsQtOption(std::string_view argument, bool& takesNextValue) {
    // Needs at least one leading dash, which the caller has checked. "--style=fusion" gives the
    // name "style" with its value attached, so takesNextValue is false; a plain "-style" makes it
    // true.
    std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
    const size_t equals = name.find('=');
    const bool hasValue = equals != std::string_view::npos;
    name = name.substr(0, equals);
    for (std::string_view option : kQtOptionsWithValue) {
        if (name == option) {
            takesNextValue = !hasValue;
            return true;
        }
    }
    for (std::string_view option : kQtOptionsAlone) {
        if (name == option) {
            takesNextValue = false;
            return true;
        }
    }
    return false;
}

CommandLine Fail(std::string error, int status) {
    CommandLine failed;
    failed.action = CommandLine::Action::Fail;
    failed.error = std::move(error);
    failed.exitStatus = status;
    return failed;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine out;
    bool help = false;
    bool version = false;
    std::string usageError;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone "-" are too short to be options and count as files.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            out.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--card") {
            if (i + 1 < arguments.size()) {
                // The folder is taken as it stands, even when it begins with a dash.
                out.cardFolders.push_back(arguments[++i]);
            } else if (usageError.empty()) {
                usageError = "--card needs a folder";
            }
        } else if (argument.starts_with("--card=")) {
            out.cardFolders.push_back(argument.substr(7));
        } else if (bool takesNextValue = false; IsQtOption(argument, takesNextValue)) {
            // The option's value is stepped over, or it would be collected as a file. At the end
            // of the list there is nothing to skip and no error is raised.
            i += takesNextValue && i + 1 < arguments.size() ? 1 : 0;
        } else if (usageError.empty()) {
            // Only the first usage error is kept.
            usageError = "unknown option " + argument + " (kestro --help lists them)";
        }
    }
    if (help) {
        out.action = CommandLine::Action::Help;
    } else if (version) {
        out.action = CommandLine::Action::Version;
    } else if (!usageError.empty()) {
        return Fail(usageError, 2);
    }
    return out;
}

void ResolveFiles(CommandLine& commandLine, const std::string& currentFolder) {
    if (commandLine.action != CommandLine::Action::Run) {
        return;
    }
    for (std::string& file : commandLine.files) {
        const std::string absolute = file.starts_with('/') ? file : currentFolder + "/" + file;
        // A slash is always found: the path either starts with one or was joined with one.
        const size_t slash = absolute.rfind('/');
        // For "/a.mp4" the slash is at 0 and the cut would give an empty folder, hence the
        // explicit root.
        const std::string folder = slash == 0 ? std::string("/") : absolute.substr(0, slash);
        const std::string name = absolute.substr(slash + 1);
        std::string reason;
        // With a null buffer realpath allocates the result, which is freed below once copied.
        char* real = ::realpath(folder.c_str(), nullptr);
        if (!real) {
            reason = std::strerror(errno);
        }
        std::string resolved;
        if (real) {
            resolved = std::string(real) + (std::strcmp(real, "/") == 0 ? "" : "/") + name;
            std::free(real);
            struct stat status {};
            // "clips/" leaves an empty name; like "." and "..", it can only mean a folder.
            if (name.empty() || name == "." || name == "..") {
                // Later checks use stat, which follows links, so a link to a regular file passes
                // under its own name.
                reason = std::strerror(EISDIR);
            } else if (::stat(resolved.c_str(), &status) != 0) {
                reason = std::strerror(errno);
            } else if (S_ISDIR(status.st_mode)) {
                reason = std::strerror(EISDIR);
            } else if (!S_ISREG(status.st_mode)) {
                reason = "not a file";
            } else if (::access(resolved.c_str(), R_OK) != 0) {
                reason = std::strerror(errno);
            }
        }
        if (!reason.empty()) {
            // This replaces the vector being looped over and ends the life of `file`, so the
            // message is built first and the return must follow directly.
            commandLine = Fail(file + ": " + reason, 1);
            return;
        }
        file = resolved;
    }
}

}  // namespace kestro
