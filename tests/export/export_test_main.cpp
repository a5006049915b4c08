// Entry point of the export engine's tests: a private mount namespace first (before any
// thread), so tests can mount small full or read-only file systems that nobody else sees; then
// a QGuiApplication without a display for the overlay's text renderer.
#include <gtest/gtest.h>

#include <QGuiApplication>

extern "C" {
#include <libavutil/log.h>
}

#include "tests/archive/scratch_mount.h"

int main(int argc, char** argv) {
    kestro::test::EnterPrivateMounts();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    av_log_set_level(AV_LOG_ERROR);
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
