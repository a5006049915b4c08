/*
 * Brings the viewer up in a fixed order: language, single-instance lock, profile, frame with its
 * attachments, then the shown window and its files. InitInstance returns false as soon as the lock
 * is not obtained, before a frame exists. PlayFiles serves both the command line and the files a
 * later copy sends through the lock's listener.
 */
#include "app/kestro_ui_app.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <cstdio>

#include "app/card_attachment.h"
#include "app/kestro_ui_view.h"
#include "app/main_frame.h"
#include "app/view_texts.h"
#include "platform/backup_folder.h"
#include "platform/profile.h"
#include "platform/single_instance.h"

namespace kestro {

CKestroUIApp::CKestroUIApp(QString lockDirectory) : m_lockDirectory(std::move(lockDirectory)) {}

// Defined here because the header only declares the types the unique pointers own. Members go in
// reverse order: the frame first, then the profile its view points to, then the lock.
CKestroUIApp::~CKestroUIApp() = default;

bool CKestroUIApp::InitInstance(const CommandLine& options) {
    m_language = SystemLanguage();
    // Installed before the lock is tried, so that the message boxes below already appear in the
    // user's language.
    m_translators = std::make_unique<InterfaceTranslators>(m_language);

    const QString lockDirectory =
        m_lockDirectory.isEmpty() ? SingleInstance::DefaultDirectory() : m_lockDirectory;
    m_instance = std::make_unique<SingleInstance>(lockDirectory);
    switch (m_instance->Acquire()) {
        case SingleInstance::Result::Held:
            // At once, so that a later copy finds the socket whenever it finds the lock.
            m_instance->Listen([this](std::vector<std::string> paths) { PlayFiles(paths); });
            break;
        case SingleInstance::Result::OtherCopy:
            // A hand-over that fails falls through to the same message as a start without files.
            if (!options.files.empty()) {
                std::error_code error;
                if (SingleInstance::HandOver(lockDirectory, options.files, kHandOverAnswer_ms,
                                             error)) {
                    m_handedOver = true;
                    return false;
                }
                std::fprintf(stderr, "kestro: the running viewer did not take the files: %s\n",
                             error.message().c_str());
            }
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

    m_options = options;
    QStringList cardFolders;
    for (const std::string& folder : m_options.cardFolders) {
        cardFolders << QFile::decodeName(QByteArray::fromStdString(folder));
    }
    m_profile = std::make_unique<Profile>();
    m_frame = std::make_unique<CMainFrame>(ViewContext{m_language, cardFolders, m_profile.get()});
    // The attachments come before OnInitialUpdate, which starts the card workers and emits
    // initialUpdateDone; one attached later would miss that.
    m_frame->View()->AttachPlayback();
    m_frame->View()->AttachCards();
    m_frame->View()->AttachTelemetry();
    m_frame->View()->AttachTools();
    m_frame->View()->OnInitialUpdate();
    // Queued, so that quit() runs from the event loop after the frame has finished handling its
    // close.
    QObject::connect(m_frame.get(), &CMainFrame::Closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    CreateBackupFolder();  // an existing or uncreatable folder does not matter

    m_frame->ShowCentred();
    if (!m_options.files.empty()) {
        PlayFiles(m_options.files);
    }
    return true;
}

void CKestroUIApp::PlayFiles(const std::vector<std::string>& paths) {
    if (!m_frame) {
        return;  // the window is not made yet (or is gone)
    }
    if (CardAttachment* cards = m_frame->View()->Cards()) {
        cards->PlayFiles(paths);
    }
    // Restored first, so that the two calls below act on a window that is on the screen.
    if (m_frame->isMinimized()) {
        m_frame->showNormal();
    }
    m_frame->raise();
    m_frame->activateWindow();
}

}  // namespace kestro
