// The manual: the page of each language, found in the program's data folder (the help/
// pages copied beside this test program by the build), never in a help/ folder below the
// current directory; the pages are the manuals of their languages and need nothing outside
// the program's data; the help command hands the page's file URL to the desktop.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <QDesktopServices>

#include "app/manual_page.h"

namespace kestro {
namespace {

struct PageCase {
    UiLanguage language;
    const char* file;  // below the program's folder
    const char* lang;  // the page's own language attribute
};
const PageCase kPages[] = {
    {kLanguageKorean, "help/index.html", "ko"},
    {kLanguageJapanese, "help/index_jpn.html", "ja"},
    {kLanguageEnglish, "help/index_eng.html", "en"},
    {kLanguageOther, "help/index_eng.html", "en"},
};

QString ReadPage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The current directory holds a help/ folder with pages of its own, as a folder on a card
// or on the PC could while the PC list browses it.
class ForeignHelpFolder {
  public:
    ForeignHelpFolder() : m_previous(QDir::currentPath()) {
        QDir(m_dir.path()).mkpath(QStringLiteral("help"));
        for (const PageCase& c : kPages) {
            QFile page(m_dir.filePath(QLatin1String(c.file)));
            page.open(QIODevice::WriteOnly);
            page.write("<html>not the manual</html>");
        }
        QDir::setCurrent(m_dir.path());
    }
    ~ForeignHelpFolder() { QDir::setCurrent(m_previous); }

  private:
    QTemporaryDir m_dir;
    QString m_previous;
};

TEST(ManualPage, EachLanguageGetsItsPageBesideTheProgramNotInTheCurrentDirectory) {
    ForeignHelpFolder foreign;
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.file);
        const QString expected =
            QCoreApplication::applicationDirPath() + u'/' + QLatin1String(c.file);
        EXPECT_EQ(ManualPagePath(c.language), expected);
        EXPECT_EQ(ManualPageUrl(c.language), QUrl::fromLocalFile(expected));
        // The build copied the real page there: the manual in the page's language.
        const QString page = ReadPage(expected);
        EXPECT_TRUE(page.contains(QStringLiteral("<html lang=\"%1\">").arg(QLatin1String(c.lang))))
            << "no manual page at " << expected.toStdString();
    }
}

// Every picture and link of a page is inside the program's data: no address on a network,
// every picture present beside the page.
TEST(ManualPage, PagesNeedNothingOutsideTheProgramData) {
    const QRegularExpression reference(QStringLiteral("(?:src|href)\\s*=\\s*\"([^\"]*)\""));
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.file);
        const QString path = ManualPagePath(c.language);
        const QString page = ReadPage(path);
        ASSERT_FALSE(page.isEmpty());
        EXPECT_FALSE(page.contains(QStringLiteral("url(")));  // no style sheet fetches
        int pictures = 0;
        for (const QRegularExpressionMatch& m : reference.globalMatch(page)) {
            const QString target = m.captured(1);
            SCOPED_TRACE(target.toStdString());
            EXPECT_FALSE(target.contains(u':') || target.startsWith(QStringLiteral("//")));
            if (target.startsWith(u'#')) {
                const QString anchor = QStringLiteral("id=\"%1\"").arg(target.mid(1));
                EXPECT_TRUE(page.contains(anchor));  // a link to a part of the page
                continue;
            }
            ++pictures;
            EXPECT_TRUE(QFile::exists(QFileInfo(path).dir().filePath(target)));
        }
        EXPECT_GT(pictures, 0);  // the screenshots of the window
    }
}

// The desktop's handler for file URLs, standing in for the default HTML viewer.
class UrlCatcher : public QObject {
    Q_OBJECT
  public slots:
    void open(const QUrl& url) { urls.append(url); }

  public:
    QList<QUrl> urls;
};

TEST(ManualPage, OpenManualHandsThePageBesideTheProgramToTheDesktop) {
    ForeignHelpFolder foreign;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    for (const PageCase& c : kPages) {
        EXPECT_TRUE(OpenManual(c.language));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), std::size(kPages));
    for (size_t i = 0; i < std::size(kPages); ++i) {
        EXPECT_EQ(catcher.urls[static_cast<qsizetype>(i)].toLocalFile(),
                  QCoreApplication::applicationDirPath() + u'/' + QLatin1String(kPages[i].file));
    }
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // no display needed, also for test listing
    }
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "manual_page_test.moc"
