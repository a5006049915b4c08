#include "app/kestro_ui_app.h"

#include <QApplication>
#include <QMessageBox>

#include "app/main_frame.h"
#include "app/view_texts.h"
#include "platform/backup_folder.h"
#include "platform/profile.h"
#include "platform/single_instance.h"

namespace kestro {

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine out;
    const QString option = QStringLiteral("--card");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == option && i + 1 < arguments.size()) {
            out.cardFolders << arguments[++i];
        } else if (argument.startsWith(option + u'=')) {
            out.cardFolders << argument.mid(option.size() + 1);
        } else {
            out.otherArguments << argument;
        }
    }
    return out;
}

CKestroUIApp::CKestroUIApp(QString lockDirectory) : m_lockDirectory(std::move(lockDirectory)) {}

CKestroUIApp::~CKestroUIApp() = default;

bool CKestroUIApp::InitInstance(const QStringList& arguments) {
    m_language = SystemLanguage();
    m_translators = std::make_unique<InterfaceTranslators>(m_language);

    m_instance = std::make_unique<SingleInstance>(
        m_lockDirectory.isEmpty() ? SingleInstance::DefaultDirectory() : m_lockDirectory);
    switch (m_instance->Acquire()) {
        case SingleInstance::Result::Held:
            break;
        case SingleInstance::Result::OtherCopy:
            QMessageBox::information(nullptr, QStringLiteral("Kestro"), ViewTexts::AlreadyRunning(),
                                     QMessageBox::Ok);
            return false;
        case SingleInstance::Result::CannotCreate:
            // Without the lock a second copy could not be told apart: refuse to run.
            QMessageBox::critical(
                nullptr, QStringLiteral("Kestro"),
                ViewTexts::LockFileFailed(
                    m_instance->LockPath(),
                    QString::fromLocal8Bit(m_instance->Error().message().c_str())),
                QMessageBox::Ok);
            return false;
    }

    m_options = ParseCommandLine(arguments);
    m_profile = std::make_unique<Profile>();
    m_frame = std::make_unique<CMainFrame>(
        ViewContext{m_language, m_options.cardFolders, m_profile.get()});
    m_frame->View()->AttachPlayback();
    m_frame->View()->AttachCards();
    m_frame->View()->AttachTelemetry();
    m_frame->View()->AttachTools();
    m_frame->View()->OnInitialUpdate();
    QObject::connect(m_frame.get(), &CMainFrame::Closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    CreateBackupFolder();  // an existing or uncreatable folder does not matter

    m_frame->ShowCentred();
    return true;
}

}  // namespace kestro
