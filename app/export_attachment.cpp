/*
 * Takes a clip export from the request to the closing notice. ExportRecording asks the host for a
 * recording, hands the dialog what SourceFor gathers, and passes the confirmed request to a
 * progress box, whose Finished signal leads to OnEnded. The request travels through m_pending: the
 * dialog's signal fills it and ExportRecording reads it after RunModal returns.
 */
#include "app/export_attachment.h"

#include <QDir>
#include <QSettings>

#include <algorithm>

#include "app/now_playing.h"
#include "controls/my_slider_ctrl.h"
#include "export/sample_source.h"
#include "export/ui/export_progress_box.h"

namespace kestro {

QString DefaultExportFolder() {
    return QDir::homePath() + QStringLiteral("/Blackbox");
}

uint8_t RecordingChannelMask(const std::string& path) {
    // The export's own reading of the header, so the dialog offers what the export takes.
    SampleSource source;
    if (!source.Open(path)) {
        return 0;
    }
    // One bit for each video stream: a recording with channels 0 and 2 gives binary 101, which is
    // 5.
    uint8_t mask = 0;
    for (int c = 0; c < 4; ++c) {
        if (source.HasChannel(c)) {
            mask |= static_cast<uint8_t>(1u << c);
        }
    }
    return mask;
}

ExportAttachment::ExportAttachment(QWidget* owner, CMySliderCtrl& seekSlider, NowPlaying& now,
                                   ExportHost& host, ExportOptions options)
    : m_owner(owner), m_seek(seekSlider), m_now(now), m_host(host) {
    m_settings = options.settingsFile.isEmpty()
                     ? std::make_unique<QSettings>()
                     : std::make_unique<QSettings>(options.settingsFile, QSettings::IniFormat);
    // The settings are made first because the dialog keeps a reference to them.
    m_dialog = new ExportDialog(
        owner, *m_settings,
        options.defaultFolder.isEmpty() ? DefaultExportFolder() : options.defaultFolder,
        std::move(options.picker), std::move(options.replaceQuestion));
    connect(m_dialog.data(), &ExportDialog::ExportRequested, this,
            [this](const ExportRequest& request) { m_pending = request; });
}

ExportAttachment::~ExportAttachment() {
    // The box (a child of the owner) cancels and joins its export when it goes; it goes now,
    // while the host it reports to still exists.
    delete m_progress.data();
    // Both pointers are QPointers, so a child the owner has destroyed already reads as null and
    // the delete does nothing. The dialog goes before m_settings, which as a member outlives this
    // body.
    delete m_dialog.data();
}

void ExportAttachment::SetInMark() {
    m_now.SetInMarkAt(m_seek.GetPos());
}

void ExportAttachment::SetOutMark() {
    m_now.SetOutMarkAt(m_seek.GetPos());
}

void ExportAttachment::ClearMarks() {
    m_now.ClearMarks();
}

ExportProgressBox* ExportAttachment::ProgressBox() const {
    return m_progress.data();
}

bool ExportAttachment::ExportRunning() const {
    return m_progress && m_progress->Running();
}

ExportSource ExportAttachment::SourceFor(const ExportChoice& choice) const {
    ExportSource source;
    source.recordingPath = choice.path;
    uint8_t channels = RecordingChannelMask(choice.path);
    // The header decides; the list's mask is the second choice, and 0x0F offers all four channels
    // when that is 0 too.
    if (channels == 0) {
        channels = choice.channels != 0 ? choice.channels : 0x0F;
    }
    source.channelsPresent = channels;
    source.speedInKmh = m_host.SpeedInKmh();
    const int rate = m_host.FrameRate();
    // Marks are frames: at 30 frames per second an In mark at frame 45 becomes 1.5 seconds.
    // Without a known rate the range stays unset.
    if (choice.playing && rate > 0) {
        if (const std::optional<int> in = m_now.InMarkFrame()) {
            source.fromSec = static_cast<double>(*in) / rate;
        }
        if (const std::optional<int> out = m_now.OutMarkFrame()) {
            source.toSec = static_cast<double>(*out) / rate;
        }
    }
    return source;
}

void ExportAttachment::ExportRecording(ExportOrigin origin) {
    if (ExportRunning()) {
        m_host.GiveNotice(tr("An export is running. Wait for it to end or cancel it."));
        return;
    }
    const std::optional<ExportChoice> choice = m_host.ChooseRecording(origin);
    if (!choice || choice->path.empty()) {
        m_host.GiveNotice(tr("Choose a recording to export."));
        return;
    }
    // Drops the request of an earlier run, so that only one confirmed in this run can start.
    m_pending.reset();
    m_dialog->SetSource(SourceFor(*choice));
    if (m_dialog->RunModal() != QDialog::Accepted || !m_pending) {
        return;
    }
    // Connected only when the box is made; connecting at each export would report one end several
    // times.
    if (!m_progress) {
        m_progress = new ExportProgressBox(m_owner);
        connect(m_progress.data(), &ExportProgressBox::Finished, this,
                [this](const ExportResult& result) { OnEnded(result); });
    }
    m_progress->PlaceOver(m_host.ProgressArea());
    m_progress->Start(*m_pending);
}

void ExportAttachment::OnEnded(const ExportResult& result) {
    // Kept before the early return, so LastResult() also knows an export that ended without a
    // notice.
    m_lastResult = result;
    const QString notice = ExportProgressBox::EndNotice(result);
    if (notice.isEmpty()) {
        return;
    }
    // The user's own cancel needs only a word; failures and warnings hold the window.
    if (result.status == ExportStatus::Cancelled) {
        m_host.PassNotice(notice);
    } else {
        m_host.GiveNotice(notice);
    }
}

}  // namespace kestro
