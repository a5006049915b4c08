// Test entry point: FFmpeg's own diagnostics about hand-made fixtures stay quiet.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_FATAL);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
