// The map host with the real map pages in the real browser engine: the page found beside
// the program for each language, the script interface (position, track, zoom, clear), the
// click bands, command 1, scripts waiting for the page, messages from the page, and the
// offline fallback without script errors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonValue>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "telemetry/program_data.h"
#include "telemetry/ui/map_view.h"

namespace kestro {
namespace {

constexpr int kWaitMs = 60000;

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kWaitMs);
}

// Runs `script` in the page and waits for its result.
QVariant Evaluate(MapView& host, const QString& script) {
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    host.page()->runJavaScript(script, [result](const QVariant& value) {
        result->first = true;
        result->second = value;
    });
    EXPECT_TRUE(WaitFor([&] { return result->first; })) << script.toStdString();
    return result->second;
}

QVariantMap State(MapView& host) {
    return Evaluate(host, QStringLiteral("MapState()")).toMap();
}

// A host with its page loaded and ready, collecting script errors and page messages.
struct LoadedHost {
    explicit LoadedHost(UiLanguage language, const QString& page = QString())
        : host(nullptr, language, page) {
        host.setMessageBox([this](QWidget*, const QString& text) { messages << text; });
        QObject::connect(
            host.page(), &MapWebPage::consoleMessage,
            [this](int level, const QString& message, int line, const QString& source) {
                if (level == QWebEnginePage::ErrorMessageLevel) {
                    errors << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
                }
            });
        QObject::connect(&host, &MapView::scriptRun,
                         [this](const QString& script) { scripts << script; });
        host.show();
    }
    bool WaitReady() {
        return WaitFor([this] { return host.scriptReady(); });
    }

    MapView host;
    QStringList messages;
    QStringList errors;
    QStringList scripts;
};

void ExpectMarkerAt(const QVariantMap& state, double latitude, double longitude) {
    const QVariantList marker = state.value(QStringLiteral("marker")).toList();
    ASSERT_EQ(marker.size(), 2);
    EXPECT_NEAR(marker[0].toDouble(), latitude, 1e-9);
    EXPECT_NEAR(marker[1].toDouble(), longitude, 1e-9);
}

int Zoom(MapView& host) {
    return State(host).value(QStringLiteral("zoom")).toInt();
}

TEST(MapPage, EachLanguageGetsItsPageAndTexts) {
    struct Case {
        UiLanguage language;
        const char* file;
        const char* title;
        const char* noPosition;
        const char* offline;
    };
    const Case cases[] = {
        {kLanguageKorean, "map/map2ko.html", "지도", "위치 정보 없음",
         "오프라인: 지도를 불러올 수 없습니다"},
        {kLanguageJapanese, "map/map2jp.html", "地図", "位置情報なし",
         "オフライン：地図を読み込めません"},
        {kLanguageEnglish, "map/map2en.html", "Map", "No position",
         "Offline: map tiles unavailable"},
        {kLanguageOther, "map/map2en.html", "Map", "No position", "Offline: map tiles unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Looked up beside the program, whatever the current directory is.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(QDir::tempPath());
        EXPECT_EQ(MapPagePath(c.language),
                  QCoreApplication::applicationDirPath() + u'/' + QLatin1String(c.file));
        LoadedHost loaded(c.language);
        QDir::setCurrent(previous);
        EXPECT_EQ(loaded.host.pagePath(), MapPagePath(c.language));
        EXPECT_EQ(loaded.host.pageReady(), 1);
        ASSERT_TRUE(loaded.WaitReady());
        EXPECT_EQ(Evaluate(loaded.host, QStringLiteral("document.title")).toString(),
                  QString::fromUtf8(c.title));
        QVariantMap state = State(loaded.host);
        EXPECT_TRUE(state.value(QStringLiteral("leaflet")).toBool());
        EXPECT_TRUE(state.value(QStringLiteral("marker")).isNull());
        EXPECT_EQ(state.value(QStringLiteral("coordinates")).toString(),
                  QString::fromUtf8(c.noPosition));
        // Without network the notice comes once the tiles fail (or after a few seconds
        // without any); with network the tiles load instead.
        ASSERT_TRUE(WaitFor([&] {
            state = State(loaded.host);
            return state.value(QStringLiteral("offline")).toBool() ||
                   state.value(QStringLiteral("tilesLoaded")).toInt() > 0;
        }));
        if (state.value(QStringLiteral("offline")).toBool()) {
            EXPECT_EQ(state.value(QStringLiteral("notice")).toString(),
                      QString::fromUtf8(c.offline));
        }
        EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join(u'\n').toStdString();
    }
}

TEST(MapPage, MarkerTrackZoomAndClear) {
    LoadedHost loaded(kLanguageEnglish);
    MapView& host = loaded.host;
    ASSERT_TRUE(loaded.WaitReady());
    const int startZoom = Zoom(host);

    host.RunMapScript("37.439701", "127.173599");
    EXPECT_EQ(loaded.scripts.last(), QStringLiteral("MessageReceived('37.439701,127.173599')"));
    QVariantMap state = State(host);
    ExpectMarkerAt(state, 37.439701, 127.173599);
    EXPECT_EQ(state.value(QStringLiteral("trackLength")).toInt(), 1);
    EXPECT_EQ(state.value(QStringLiteral("coordinates")).toString(),
              QStringLiteral("37.439701, 127.173599"));

    host.RunMapScript("-48.117298", "-11.516666");  // south and west
    state = State(host);
    ExpectMarkerAt(state, -48.117298, -11.516666);
    EXPECT_EQ(state.value(QStringLiteral("trackLength")).toInt(), 2);

    host.RunMapScript("0", "1");
    EXPECT_EQ(Zoom(host), startZoom + 1);
    host.RunMapScript("0", "-1");
    EXPECT_EQ(Zoom(host), startZoom);

    // Presses handed on by a 1280-pixel main window, in its own coordinates.
    struct Click {
        QPoint point;
        int zoomChange;
    };
    const Click clicks[] = {{{1100, 190}, +1}, {{1100, 210}, -1}, {{1100, 203}, 0},
                            {{1100, 204}, 0},  {{1100, 186}, +1}, {{1100, 221}, -1},
                            {{1100, 185}, 0},  {{1100, 222}, 0}};
    for (const Click& click : clicks) {
        SCOPED_TRACE(testing::Message() << click.point.x() << "," << click.point.y());
        const int before = Zoom(host);
        host.HandleClick(click.point);
        EXPECT_EQ(Zoom(host), before + click.zoomChange);
    }

    host.OnCommand(MapView::kCommandOk);
    EXPECT_EQ(loaded.scripts.last(), QStringLiteral("MessageReceived('37.43970,127.17360')"));
    ExpectMarkerAt(State(host), 37.4397, 127.1736);

    host.RunMapScript("-1", "-1");
    state = State(host);
    EXPECT_TRUE(state.value(QStringLiteral("marker")).isNull());
    EXPECT_EQ(state.value(QStringLiteral("trackLength")).toInt(), 0);
    EXPECT_EQ(state.value(QStringLiteral("coordinates")).toString(), QStringLiteral("No position"));
    EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join(u'\n').toStdString();
}

TEST(MapPage, ScriptsWaitForThePage) {
    LoadedHost loaded(kLanguageEnglish);
    MapView& host = loaded.host;
    ASSERT_FALSE(host.scriptReady());
    host.RunMapScript("10.000000", "20.000000");
    host.RunMapScript("0", "1");
    host.RunMapScript("37.439701", "127.173599");  // replaces the waiting position
    host.RunMapScript("0", "1");
    EXPECT_TRUE(loaded.scripts.isEmpty());
    ASSERT_TRUE(loaded.WaitReady());
    EXPECT_EQ(loaded.scripts,
              (QStringList{QStringLiteral("MessageReceived('37.439701,127.173599')"),
                           QStringLiteral("MessageReceived('0,1')"),
                           QStringLiteral("MessageReceived('0,1')")}));
    const QVariantMap state = State(host);
    ExpectMarkerAt(state, 37.439701, 127.173599);
    EXPECT_EQ(state.value(QStringLiteral("trackLength")).toInt(), 1);
    EXPECT_EQ(state.value(QStringLiteral("zoom")).toInt(), 17);
}

TEST(MapPage, PageMessagesReachTheProgram) {
    LoadedHost loaded(kLanguageEnglish);
    ASSERT_TRUE(loaded.WaitReady());
    Evaluate(loaded.host, QStringLiteral("SendToProgram('hello')"));
    Evaluate(loaded.host, QStringLiteral("SendToProgram('')"));
    Evaluate(loaded.host, QStringLiteral("SendToProgram('second one')"));
    ASSERT_TRUE(WaitFor([&] { return loaded.messages.size() >= 2; }));
    EXPECT_EQ(loaded.messages,
              (QStringList{QStringLiteral("This message came from Javascript : hello"),
                           QStringLiteral("This message came from Javascript : second one")}));
    // Messages that are not strings show nothing.
    auto* bridge = loaded.host.findChild<MapPageBridge*>();
    ASSERT_NE(bridge, nullptr);
    bridge->postMessage(QJsonValue(42));
    bridge->postMessage(QJsonValue(QJsonValue::Null));
    EXPECT_EQ(loaded.messages.size(), 2);
}

// Text from data never reaches the page as script: only plain numbers are passed, and the
// page itself ignores anything but two numbers.
TEST(MapPage, DataCannotChangeTheScript) {
    LoadedHost loaded(kLanguageEnglish);
    MapView& host = loaded.host;
    ASSERT_TRUE(loaded.WaitReady());
    host.RunMapScript("37.439701", "127.173599");
    loaded.scripts.clear();
    const char* const hostile[][2] = {{"1');document.title='x';('", "2"},
                                      {"1", "2')+alert(1)+('"},
                                      {"nan", "1"},
                                      {"inf", "1"},
                                      {"1,2", "3"},
                                      {"", "1"},
                                      {"1e5", "1"}};
    for (const auto& arguments : hostile) {
        host.RunMapScript(arguments[0], arguments[1]);
    }
    EXPECT_TRUE(loaded.scripts.isEmpty()) << loaded.scripts.join(u'\n').toStdString();
    for (const char* text :
         {"MessageReceived('abc,def')", "MessageReceived('1,2,3')", "MessageReceived('95,10')",
          "MessageReceived('')", "MessageReceived(',')"}) {
        Evaluate(host, QString::fromLatin1(text));
    }
    const QVariantMap state = State(host);
    ExpectMarkerAt(state, 37.439701, 127.173599);
    EXPECT_EQ(state.value(QStringLiteral("trackLength")).toInt(), 1);
    EXPECT_EQ(Evaluate(host, QStringLiteral("document.title")).toString(), QStringLiteral("Map"));
    EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join(u'\n').toStdString();
}

TEST(MapPage, PageTimerAndVisibility) {
    LoadedHost loaded(kLanguageEnglish);
    MapView& host = loaded.host;
    EXPECT_TRUE(host.IsMapShown());
    EXPECT_EQ(host.pageReady(), 1);
    EXPECT_TRUE(host.OnPageTimer());  // page requested: hide, stop the timer
    EXPECT_FALSE(host.IsMapShown());
    EXPECT_EQ(host.pageReady(), 0);
    EXPECT_FALSE(host.OnPageTimer());
    host.ShowMap();
    EXPECT_TRUE(host.IsMapShown());

    // Without its page the host stays as it started, shown, and scripts go nowhere.
    LoadedHost missing(kLanguageEnglish, QStringLiteral("/nonexistent/map2en.html"));
    EXPECT_EQ(missing.host.pageReady(), 0);
    EXPECT_FALSE(missing.host.OnPageTimer());
    EXPECT_TRUE(missing.host.IsMapShown());
    missing.host.RunMapScript("1.000000", "2.000000");
    EXPECT_TRUE(missing.scripts.isEmpty());
}

// The host as the user sees it, offline: grid, marker, track, coordinates and notice, in
// each page's language. The pictures are written beside the test for a look.
TEST(MapPage, OfflineFallbackPictures) {
    struct Case {
        UiLanguage language;
        const char* file;
    };
    const Case cases[] = {{kLanguageEnglish, "map_page_en.png"},
                          {kLanguageKorean, "map_page_ko.png"},
                          {kLanguageJapanese, "map_page_jp.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LoadedHost loaded(c.language);
        MapView& host = loaded.host;
        host.resize(MapView::kWidth, MapView::kHeight);
        ASSERT_TRUE(loaded.WaitReady());
        host.RunMapScript("37.438000", "127.171000");
        host.RunMapScript("37.439000", "127.172500");
        host.RunMapScript("37.439701", "127.173599");
        QVariantMap state;
        ASSERT_TRUE(WaitFor([&] {
            state = State(host);
            return state.value(QStringLiteral("offline")).toBool() ||
                   state.value(QStringLiteral("tilesLoaded")).toInt() > 0;
        }));
        QImage picture;
        // The compositor delivers a frame some time after the page changed.
        ASSERT_TRUE(WaitFor([&] {
            QTest::qWait(200);
            picture = host.grab().toImage();
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const QColor color = picture.pixelColor(x, y);
                    if (color.red() > 200 && color.green() < 60 && color.blue() > 90 &&
                        color.blue() < 160) {
                        return true;  // the track's colour is on screen
                    }
                }
            }
            return false;
        }));
        EXPECT_EQ(picture.size(), QSize(MapView::kWidth, MapView::kHeight));
        EXPECT_TRUE(
            picture.save(QStringLiteral(KESTRO_TEST_OUTPUT_DIR "/") + QLatin1String(c.file)));
        EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join(u'\n').toStdString();
    }
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // As root the browser's own sandbox cannot start; tests run it without.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
