// Entry point of the drive and catalogue tests: a core application for the event loop
// (posted and sent window messages), FFmpeg quiet about hand-made files.
#include <gtest/gtest.h>

#include <QCoreApplication>

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_FATAL);
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
