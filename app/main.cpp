// The viewer: kestro [--card DIR]... [Qt options]
#include <QApplication>

#include "app/kestro_ui_app.h"

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(kestro);
    // The map's browser engine shares its graphics contexts with the window's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);  // takes Qt's own options off the command line
    QApplication::setApplicationName(QStringLiteral("Kestro"));

    kestro::CKestroUIApp app;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments)) {
        return 1;
    }
    return QApplication::exec();
}
