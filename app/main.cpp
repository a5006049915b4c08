// The viewer: kestro [--card DIR]... [FILE...] [Qt options]; kestro --help | --version
#include <QApplication>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/kestro_help_text.h"
#include "app/kestro_ui_app.h"
#include "platform/termination_signal.h"

int main(int argc, char** argv) {
    // Read before Qt starts: the help, the version and a wrong argument need no display.
    kestro::CommandLine options =
        kestro::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    char currentFolder[PATH_MAX];
    kestro::ResolveFiles(options,
                         ::getcwd(currentFolder, sizeof currentFolder) ? currentFolder : "/");
    switch (options.action) {
        case kestro::CommandLine::Action::Help:
            std::fputs(kestro::kKestroHelpText, stdout);
            return 0;
        case kestro::CommandLine::Action::Version:
            std::printf("kestro %s\n", KESTRO_VERSION);
            return 0;
        case kestro::CommandLine::Action::Fail:
            std::fprintf(stderr, "kestro: %s\n", options.error.c_str());
            return options.exitStatus;
        case kestro::CommandLine::Action::Run:
            break;
    }

    // Before any thread exists: a session ending or kill quits like the exit box does.
    kestro::BlockTerminationSignals();
    Q_INIT_RESOURCE(kestro);
    // The map's browser engine shares its graphics contexts with the window's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);  // takes Qt's own options off the command line
    QApplication::setApplicationName(QStringLiteral("Kestro"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRO_VERSION));
    kestro::QuitOnTerminationSignals();

    kestro::CKestroUIApp app;
    if (!app.InitInstance(options)) {
        return app.HandedOver() ? 0 : 1;
    }
    return QApplication::exec();
}
