// The viewer: kestro [--card DIR]... [Qt options]
#include <QApplication>

#include "app/kestro_ui_app.h"
#include "platform/termination_signal.h"

int main(int argc, char** argv) {
    // Before any thread exists: a session ending or kill quits like the exit box does.
    kestro::BlockTerminationSignals();
    Q_INIT_RESOURCE(kestro);
    // The map's browser engine shares its graphics contexts with the window's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);  // takes Qt's own options off the command line
    QApplication::setApplicationName(QStringLiteral("Kestro"));
    kestro::QuitOnTerminationSignals();

    kestro::CKestroUIApp app;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments)) {
        return 1;
    }
    return QApplication::exec();
}
