// A main window (frame and view) on a temporary profile, for tests with real widgets.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/main_frame.h"
#include "platform/profile.h"
#include "tests/app/id_print.h"
#include "tests/support/spin_until.h"

namespace kestro::test {

// Delivers the events posted so far.
inline void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

class MainWindow {
  public:
    // The texts are those of `language` while the window lives.
    explicit MainWindow(UiLanguage language = kLanguageEnglish,
                        const std::function<void(Profile&)>& prepare = {})
        : m_translators(language) {
        m_profile = std::make_unique<Profile>(m_dir.filePath("Kestro.conf"));
        if (prepare) {
            prepare(*m_profile);
        }
        m_frame = std::make_unique<CMainFrame>(ViewContext{language, {}, m_profile.get()});
    }

    // Initial update, then the frame shown at `size`.
    void Start(QSize size = {1280, 800}) {
        view()->OnInitialUpdate();
        m_frame->resize(size);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        Pump();
    }

    CMainFrame* frame() const { return m_frame.get(); }
    CKestroUIView* view() const { return m_frame->View(); }

  private:
    InterfaceTranslators m_translators;
    QTemporaryDir m_dir;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<CMainFrame> m_frame;
};

#ifdef KESTRO_BIN_DIR
// Writes a card with the project's card generator into `folder`; `options` are cardgen's.
inline ::testing::AssertionResult WriteCardgenCard(const QString& folder,
                                                   const std::string& options) {
    const std::string command = std::string(KESTRO_BIN_DIR) + "/cardgen '" + folder.toStdString() +
                                "' " + options + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
        return ::testing::AssertionFailure() << "cardgen failed: " << command;
    }
    return ::testing::AssertionSuccess();
}
#endif

// A main window with `card` as its --card folder and its profile in `profile`: `attach`
// attaches what the test needs, then the initial update runs and the frame is shown at
// 1280 x 800.
inline std::unique_ptr<CMainFrame> OpenCardWindow(
    const QString& card, Profile& profile, const std::function<void(CKestroUIView&)>& attach) {
    auto frame = std::make_unique<CMainFrame>(ViewContext{kLanguageEnglish, {card}, &profile});
    attach(*frame->View());
    frame->View()->OnInitialUpdate();
    frame->resize(1280, 800);
    frame->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    return frame;
}

}  // namespace kestro::test
