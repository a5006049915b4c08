// The Export dialog and the export progress box as real widgets (offscreen): proposals,
// remembered choices, the request they hand back, refusals, the translations, and a real
// export run, finished and cancelled, through the box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <filesystem>

extern "C" {
#include <libavutil/log.h>
}

#include "export/ui/export_dialog.h"
#include "export/ui/export_progress_box.h"
#include "tests/export/export_fixture.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/spin_until.h"

namespace kestro {
namespace {

using test::TempDir;

// Exports run on the worker; a loaded machine may take a while.
constexpr int kExportWaitMs = 120000;

void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
}

ExportSource Source(uint8_t channels = 0b0011, double from = 12.5, double to = 20.0) {
    ExportSource source;
    source.recordingPath = QStringLiteral("/card/EVENT/20261130_120048_E.CDR");
    source.channelsPresent = channels;
    source.fromSec = from;
    source.toSec = to;
    return source;
}

class ExportDialogs : public testing::Test {
  protected:
    TempDir m_dir;
    QSettings m_settings{QString::fromStdString(m_dir.file("profile.ini")), QSettings::IniFormat};
};

TEST_F(ExportDialogs, ProposalsAndTheRequestOfTheDefaults) {
    ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox/"));
    dialog.SetSource(Source(0b0101));
    EXPECT_EQ(dialog.FolderEdit()->text(), QStringLiteral("/home/me/Blackbox"));
    EXPECT_FALSE(dialog.FolderEdit()->isEnabled() && !dialog.FolderEdit()->isReadOnly());
    EXPECT_EQ(dialog.ClipName(), QStringLiteral("20261130_120048_E_clip.mp4"));
    // Only the channels the recording holds, all of them ticked.
    for (int c = 0; c < 4; ++c) {
        const bool present = c == 0 || c == 2;
        EXPECT_EQ(dialog.ChannelBox(c)->isVisibleTo(&dialog), present) << c;
        EXPECT_EQ(dialog.ChannelBox(c)->isChecked(), present) << c;
    }
    EXPECT_TRUE(dialog.RangeLabel()->text().contains(QStringLiteral("0:12.5")));
    EXPECT_TRUE(dialog.RangeLabel()->text().contains(QStringLiteral("0:20.0")));
    // Copy mode first; the composite's controls wait for the composite.
    EXPECT_EQ(dialog.ModeBox()->currentIndex(), 0);
    EXPECT_FALSE(dialog.LayoutBox()->isEnabled());
    EXPECT_FALSE(dialog.SizeBox()->isEnabled());
    EXPECT_FALSE(dialog.OverlayBox(0)->isEnabled());
    EXPECT_FALSE(dialog.NameEdit()->isEnabled());
    EXPECT_TRUE(dialog.NameEdit()->text().contains(QStringLiteral("20261130_120048_E_ch0.mp4")));

    ExportRequest request = dialog.Request();
    EXPECT_EQ(request.sourcePath, "/card/EVENT/20261130_120048_E.CDR");
    EXPECT_EQ(request.target, "/home/me/Blackbox");
    EXPECT_EQ(request.mode, ExportMode::Copy);
    EXPECT_EQ(request.channelMask, 0b0101);
    EXPECT_DOUBLE_EQ(request.fromSec, 12.5);
    EXPECT_DOUBLE_EQ(request.toSec, 20.0);
    EXPECT_TRUE(request.sound);

    dialog.ModeBox()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.LayoutBox()->isEnabled());
    EXPECT_TRUE(dialog.NameEdit()->isEnabled());
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("20261130_120048_E_clip.mp4"));
    request = dialog.Request();
    EXPECT_EQ(request.mode, ExportMode::Composite);
    EXPECT_EQ(request.target, "/home/me/Blackbox/20261130_120048_E_clip.mp4");
    EXPECT_EQ(request.layout, ExportLayout::Grid);
    EXPECT_EQ(request.width, 1280);
    EXPECT_EQ(request.height, 720);
    EXPECT_EQ(request.overlay, (ExportOverlay{true, true, false, false}));
    // A name without its extension gets it; "Source" is 0 x 0.
    dialog.NameEdit()->setText(QStringLiteral("crash"));
    dialog.SizeBox()->setCurrentIndex(2);
    request = dialog.Request();
    EXPECT_EQ(request.target, "/home/me/Blackbox/crash.mp4");
    EXPECT_EQ(request.width, 0);
    EXPECT_EQ(request.height, 0);
    // Back to the copy and again to the composite: the typed name stays.
    dialog.ModeBox()->setCurrentIndex(0);
    dialog.ModeBox()->setCurrentIndex(1);
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("crash"));

    // The picture is the dark dialog grey.
    const QImage picture = dialog.grab().toImage();
    EXPECT_EQ(picture.pixel(dialog.width() - 4, dialog.height() / 2), qRgb(0x31, 0x31, 0x31));
}

TEST_F(ExportDialogs, TheFolderAndTheChoicesAreRememberedForTheNextExport) {
    QStringList starts;
    {
        ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"),
                            [&](QWidget*, const QString& start) {
                                starts << start;
                                return QStringLiteral("/media/usb/clips/");
                            });
        dialog.SetSource(Source());
        Click(dialog.PickButton());
        EXPECT_EQ(dialog.FolderEdit()->text(), QStringLiteral("/media/usb/clips"));
        dialog.ModeBox()->setCurrentIndex(1);
        dialog.LayoutBox()->setCurrentIndex(1);
        dialog.SizeBox()->setCurrentIndex(1);
        dialog.OverlayBox(2)->setChecked(true);
        dialog.SoundBox()->setChecked(false);
        QSignalSpy requested(&dialog, &ExportDialog::ExportRequested);
        QTimer::singleShot(0, &dialog, [&] { Click(dialog.ExportButton()); });
        EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
        ASSERT_EQ(requested.count(), 1);
        const auto request = requested.at(0).at(0).value<ExportRequest>();
        EXPECT_EQ(request.target, "/media/usb/clips/20261130_120048_E_clip.mp4");
        EXPECT_EQ(request.layout, ExportLayout::Side);
        EXPECT_FALSE(request.sound);
    }
    EXPECT_EQ(starts, QStringList{QStringLiteral("/home/me/Blackbox/")});

    // A new dialog on the same profile proposes the same.
    ExportDialog next(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"));
    next.SetSource(Source());
    EXPECT_EQ(next.FolderEdit()->text(), QStringLiteral("/media/usb/clips"));
    const ExportRequest request = next.Request();
    EXPECT_EQ(request.mode, ExportMode::Composite);
    EXPECT_EQ(request.layout, ExportLayout::Side);
    EXPECT_EQ(request.width, 1920);
    EXPECT_EQ(request.overlay, (ExportOverlay{true, true, true, false}));
    EXPECT_FALSE(request.sound);

    // Cancel remembers nothing.
    next.ModeBox()->setCurrentIndex(0);
    QTimer::singleShot(0, &next, [&] { Click(next.CancelButton()); });
    EXPECT_EQ(next.RunModal(), QDialog::Rejected);
    EXPECT_EQ(m_settings.value(QStringLiteral("Export/mode")).toInt(), 1);
}

TEST_F(ExportDialogs, AnImpossibleExportIsRefusedInTheDialog) {
    ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"));
    dialog.SetSource(Source(0b0001, kRangeOpen, kRangeOpen));
    EXPECT_TRUE(dialog.RangeLabel()->text().contains(QStringLiteral("whole")));
    QSignalSpy requested(&dialog, &ExportDialog::ExportRequested);
    dialog.ChannelBox(0)->setChecked(false);
    dialog.show();
    Click(dialog.ExportButton());
    EXPECT_EQ(requested.count(), 0);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_FALSE(dialog.ProblemLabel()->text().isEmpty());
    dialog.ChannelBox(0)->setChecked(true);
    dialog.ModeBox()->setCurrentIndex(1);
    dialog.NameEdit()->setText(QStringLiteral("../x.mp4"));
    Click(dialog.ExportButton());
    EXPECT_EQ(requested.count(), 0);
    dialog.NameEdit()->setText(QStringLiteral("x.mp4"));
    Click(dialog.ExportButton());
    EXPECT_EQ(requested.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ExportDialogs, KoreanAndJapaneseTextsComeFromTheResources) {
    const struct {
        const char* language;
        const char* title;
        const char* cancel;
    } cases[] = {{"ko", "클립 내보내기", "취소"}, {"ja", "クリップの書き出し", "キャンセル"}};
    for (const auto& c : cases) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(
            QStringLiteral(":/i18n/kestro_export_%1.qm").arg(QLatin1String(c.language))))
            << c.language;
        QCoreApplication::installTranslator(&translator);
        ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"));
        dialog.SetSource(Source());
        EXPECT_EQ(dialog.windowTitle(), QString());
        EXPECT_EQ(dialog.CancelButton()->text(), QString::fromUtf8(c.cancel)) << c.language;
        EXPECT_TRUE(dialog.grab().toImage().width() > 0);
        bool titled = false;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            titled |= label->text() == QString::fromUtf8(c.title);
        }
        EXPECT_TRUE(titled) << c.language;
        ExportProgressBox box(nullptr);
        EXPECT_EQ(box.CancelButton()->text(), QString::fromUtf8(c.cancel)) << c.language;
        EXPECT_FALSE(ExportProgressBox::FailureNotice(
                         ExportResult{ExportStatus::DiskFull, ENOSPC, {}, {}, 0, 0, 0, {}})
                         .startsWith(QStringLiteral("The disk")))
            << c.language;
        QCoreApplication::removeTranslator(&translator);
    }
    // Back in English.
    ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Cancel"));
}

TEST_F(ExportDialogs, TheBoxRunsAnExportAndReportsItsEnd) {
    TempDir out;
    ExportRequest request;
    request.sourcePath = test::FixturePath(test::Fixture::H264Four);
    request.target = out.file("clip.mp4");
    request.mode = ExportMode::Composite;
    request.toSec = 2;
    ExportProgressBox box(nullptr);
    QSignalSpy progress(&box, &ExportProgressBox::Progress);
    QSignalSpy finished(&box, &ExportProgressBox::Finished);
    ASSERT_TRUE(box.Start(request));
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(box.Start(request)) << "one export at a time";
    ASSERT_TRUE(test::SpinUntil([&] { return finished.count() == 1; }, kExportWaitMs));
    const auto result = finished.at(0).at(0).value<ExportResult>();
    EXPECT_EQ(result.status, ExportStatus::Ok) << ExportFailureReason(result);
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.Running());
    EXPECT_EQ(box.Percent(), 100);
    EXPECT_GT(progress.count(), 0);
    EXPECT_TRUE(ExportProgressBox::FailureNotice(result).isEmpty());
    EXPECT_EQ(test::FolderNames(out.path()), std::vector<std::string>{"clip.mp4"});
}

TEST_F(ExportDialogs, CancelInTheBoxLeavesNothing) {
    TempDir out;
    ExportRequest request;
    request.sourcePath = test::FixturePath(test::Fixture::H264Four);
    request.target = out.file("clip.mp4");
    request.mode = ExportMode::Composite;
    request.width = 1920;
    request.height = 1080;
    ExportProgressBox box(nullptr);
    QSignalSpy finished(&box, &ExportProgressBox::Finished);
    ASSERT_TRUE(box.Start(request));
    Click(box.CancelButton());
    EXPECT_FALSE(box.CancelButton()->isEnabled());
    ASSERT_TRUE(test::SpinUntil([&] { return finished.count() == 1; }, kExportWaitMs));
    const auto result = finished.at(0).at(0).value<ExportResult>();
    EXPECT_EQ(result.status, ExportStatus::Cancelled);
    EXPECT_TRUE(ExportProgressBox::FailureNotice(result).isEmpty()) << "nothing to report";
    EXPECT_TRUE(test::FolderNames(out.path()).empty());
}

TEST(ExportProgressTexts, TimeLeftAndFailures) {
    EXPECT_EQ(ExportProgressBox::TimeLeft(-1), QStringLiteral("Estimating the time left..."));
    EXPECT_EQ(ExportProgressBox::TimeLeft(8.2), QStringLiteral("About 9 s left"));
    EXPECT_EQ(ExportProgressBox::TimeLeft(65), QStringLiteral("About 1 min 5 s left"));
    const QString full = ExportProgressBox::FailureNotice(
        ExportResult{ExportStatus::DiskFull, ENOSPC, {}, {}, 0, 0, 0, {}});
    EXPECT_TRUE(full.startsWith(QStringLiteral("The disk is full.")));
    EXPECT_TRUE(full.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    av_log_set_level(AV_LOG_ERROR);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
