// Entry point of the volume tests (trash, file system UUIDs): the process gets its own mount
// namespace first (before any thread), so tests can mount file systems nobody else sees.
#include <gtest/gtest.h>

#include "tests/archive/scratch_mount.h"

int main(int argc, char** argv) {
    kestro::test::EnterPrivateMounts();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
