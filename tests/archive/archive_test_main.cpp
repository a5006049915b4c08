// Entry point of the copy engine's tests: the process gets its own mount namespace first
// (before any thread), so tests can mount small file systems that nobody else sees.
#include <gtest/gtest.h>

#include "tests/archive/scratch_mount.h"

int main(int argc, char** argv) {
    kestro::test::EnterPrivateMounts();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
