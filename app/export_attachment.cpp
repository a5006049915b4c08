#include "app/export_attachment.h"

#include <QDir>
#include <QSettings>

#include <algorithm>

#include "controls/my_slider_ctrl.h"
#include "export/ui/export_progress_box.h"

namespace kestro {

QString DefaultExportFolder() {
    return QDir::homePath() + QStringLiteral("/Blackbox");
}

ExportAttachment::ExportAttachment(QWidget* owner, CMySliderCtrl& seekSlider, ExportHooks hooks,
                                   ExportOptions options)
    : m_owner(owner), m_seek(seekSlider), m_hooks(std::move(hooks)) {
    m_settings = options.settingsFile.isEmpty()
                     ? std::make_unique<QSettings>()
                     : std::make_unique<QSettings>(options.settingsFile, QSettings::IniFormat);
    m_dialog = new ExportDialog(
        owner, *m_settings,
        options.defaultFolder.isEmpty() ? DefaultExportFolder() : options.defaultFolder,
        std::move(options.picker));
    connect(m_dialog.data(), &ExportDialog::ExportRequested, this,
            [this](const ExportRequest& request) { m_pending = request; });
}

ExportAttachment::~ExportAttachment() {
    // The box (a child of the owner) cancels and joins its export when it goes; it goes now,
    // while the hooks it reports to still exist.
    delete m_progress.data();
    delete m_dialog.data();
}

void ExportAttachment::SetInMark() {
    m_seek.SetInMark(m_seek.GetPos());
}

void ExportAttachment::SetOutMark() {
    m_seek.SetOutMark(m_seek.GetPos());
}

void ExportAttachment::ClearMarks() {
    m_seek.ClearMarks();
}

ExportProgressBox* ExportAttachment::ProgressBox() const {
    return m_progress.data();
}

bool ExportAttachment::ExportRunning() const {
    return m_progress && m_progress->Running();
}

ExportSource ExportAttachment::SourceFor(const ExportChoice& choice) const {
    ExportSource source;
    source.recordingPath = QString::fromStdString(choice.path);
    source.channelsPresent = choice.channels != 0 ? choice.channels : 0x0F;
    source.speedInKmh = m_hooks.speedInKmh ? m_hooks.speedInKmh() : true;
    const int rate = m_hooks.frameRate ? m_hooks.frameRate() : 0;
    if (choice.playing && rate > 0) {
        const int origin = m_hooks.recordingOrigin ? m_hooks.recordingOrigin() : 0;
        if (const std::optional<int> in = m_seek.InMark()) {
            source.fromSec = static_cast<double>(std::max(*in - origin, 0)) / rate;
        }
        if (const std::optional<int> out = m_seek.OutMark()) {
            source.toSec = static_cast<double>(std::max(*out - origin, 0)) / rate;
        }
    }
    return source;
}

void ExportAttachment::ExportRecording(ExportOrigin origin) {
    if (ExportRunning()) {
        if (m_hooks.giveNotice) {
            m_hooks.giveNotice(tr("An export is running. Wait for it to end or cancel it."));
        }
        return;
    }
    const std::optional<ExportChoice> choice =
        m_hooks.chooseRecording ? m_hooks.chooseRecording(origin) : std::nullopt;
    if (!choice || choice->path.empty()) {
        if (m_hooks.giveNotice) {
            m_hooks.giveNotice(tr("Choose a recording to export."));
        }
        return;
    }
    m_pending.reset();
    m_dialog->SetSource(SourceFor(*choice));
    if (m_dialog->RunModal() != QDialog::Accepted || !m_pending) {
        return;
    }
    if (!m_progress) {
        m_progress = new ExportProgressBox(m_owner);
        connect(m_progress.data(), &ExportProgressBox::Finished, this,
                [this](const ExportResult& result) { OnEnded(result); });
    }
    m_progress->Start(*m_pending);
}

void ExportAttachment::OnEnded(const ExportResult& result) {
    m_lastResult = result;
    const QString notice = ExportProgressBox::FailureNotice(result);
    if (!notice.isEmpty() && m_hooks.giveNotice) {
        m_hooks.giveNotice(notice);
    }
}

}  // namespace kestro
