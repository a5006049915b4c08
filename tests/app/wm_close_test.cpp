// Runs wm_close_test.sh: the viewer under a real window manager in a virtual X display,
// closed by the window manager and by Alt+F4. Skipped where the X tools are not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool Installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(WindowManagerClose, TheWindowManagersCloseAndAltF4AskTheQuitQuestion) {
    for (const char* program : {"xvfb-run", "xauth", "openbox", "wmctrl", "xdotool", "xwininfo"}) {
        if (!Installed(program)) {
            GTEST_SKIP() << program << " is not installed";
        }
    }
    const std::string command =
        std::string("'") + KESTRO_TEST_SCRIPT + "' '" + KESTRO_BIN_DIR + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
