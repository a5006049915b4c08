// CKestroUIApp: start-up and shutdown of the viewer. Start-up chooses the language and
// installs its translations, makes sure only one copy runs in the user's session (a later
// copy started with files hands them over to the running one), creates the frame and its
// view, creates the backup folder, shows the frame centred and plays the files given.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/ui_language.h"

namespace kestro {

class CMainFrame;
class Profile;
class SingleInstance;

class CKestroUIApp {
  public:
    // `lockDirectory` holds the single-instance lock (empty: the session's runtime folder).
    explicit CKestroUIApp(QString lockDirectory = QString());
    ~CKestroUIApp();
    CKestroUIApp(const CKestroUIApp&) = delete;
    CKestroUIApp& operator=(const CKestroUIApp&) = delete;

    // True to run the event loop; false ends the program at once: another copy runs (and
    // has taken the files when HandedOver()), or the lock cannot be made. `options` comes
    // from ParseCommandLine and ResolveFiles (absolute paths).
    bool InitInstance(const CommandLine& options);
    // The files of the command line went to the copy that runs already.
    bool HandedOver() const { return m_handedOver; }

    CMainFrame* MainFrame() const { return m_frame.get(); }
    const CommandLine& Options() const { return m_options; }

    // How long a later copy waits for the running one to take its files.
    static constexpr int kHandOverAnswer_ms = 10000;

    UiLanguage m_language = kLanguageOther;

  private:
    // Files handed over by a later copy (or given on the command line): the PC list plays
    // them; the window comes to the front.
    void PlayFiles(const std::vector<std::string>& paths);

    QString m_lockDirectory;
    std::unique_ptr<InterfaceTranslators> m_translators;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<CMainFrame> m_frame;
    CommandLine m_options;
    bool m_handedOver = false;
};

}  // namespace kestro
