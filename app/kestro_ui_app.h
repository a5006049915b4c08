// CKestroUIApp: start-up and shutdown of the viewer. Start-up chooses the language and
// installs its translations, makes sure only one copy runs in the user's session, creates the frame
// and its view, creates the backup folder and shows the frame centred.
#pragma once

#include <QStringList>

#include <memory>

#include "platform/ui_language.h"

namespace kestro {

class CMainFrame;
class Profile;
class SingleInstance;

// What the command line asks for. "--card DIR" (or "--card=DIR", repeatable) adds DIR as
// one more removable drive; other arguments are left alone.
struct CommandLine {
    QStringList cardFolders;
    QStringList otherArguments;
};
CommandLine ParseCommandLine(const QStringList& arguments);  // without the program name

class CKestroUIApp {
  public:
    // `lockDirectory` holds the single-instance lock (empty: the session's runtime folder).
    explicit CKestroUIApp(QString lockDirectory = QString());
    ~CKestroUIApp();
    CKestroUIApp(const CKestroUIApp&) = delete;
    CKestroUIApp& operator=(const CKestroUIApp&) = delete;

    // True to run the event loop; false ends the program at once (another copy runs).
    bool InitInstance(const QStringList& arguments);

    CMainFrame* MainFrame() const { return m_frame.get(); }
    const CommandLine& Options() const { return m_options; }

    UiLanguage m_language = kLanguageOther;

  private:
    QString m_lockDirectory;
    std::unique_ptr<InterfaceTranslators> m_translators;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<CMainFrame> m_frame;
    CommandLine m_options;
};

}  // namespace kestro
