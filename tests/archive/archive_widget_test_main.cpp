// Entry point of the backup and capture widget tests: a private mount namespace first
// (before any thread), then a QApplication (QT_QPA_PLATFORM=offscreen without a display).
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/archive/scratch_mount.h"

int main(int argc, char** argv) {
    kestro::test::EnterPrivateMounts();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
