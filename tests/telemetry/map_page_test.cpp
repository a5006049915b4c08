// The map host with the real map pages in the real browser engine: the page found beside
// the program for each language, the script interface (position, track, zoom, clear), the
// click bands, command 1, scripts waiting for the page, messages from the page, and the
// offline fallback without script errors. A trip's route: drawn by speed with its legend and
// event marks, a real click on it reporting the nearest fix, a real drag stopping the map
// following the car and the "follow" button starting it again. Many trips' routes at once:
// drawn, highlighted under the pointer, a real click reporting the trip and the program's
// point index, taking turns with the single trip's route, and a large set's timings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonValue>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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

// A route of 20 fixes from south-west to north-east, the speed rising from 0 to 95 km/h.
std::vector<RoutePoint> TestRoute() {
    std::vector<RoutePoint> route;
    for (int i = 0; i < 20; ++i) {
        route.push_back({static_cast<float>(37.4397 + 0.0002 * i),
                         static_cast<float>(127.1736 + 0.0002 * i), 5.0f * static_cast<float>(i)});
    }
    return route;
}

// The point of the page's viewport (CSS pixels, one per widget pixel here) of route fix `fix`.
QPoint FixPoint(MapView& host, int fix) {
    const QVariantList point =
        Evaluate(host, QStringLiteral("MapRouteFixPoint(%1)").arg(fix)).toList();
    EXPECT_EQ(point.size(), 2);
    return point.size() == 2 ? QPoint(qRound(point[0].toDouble()), qRound(point[1].toDouble()))
                             : QPoint();
}

// Real mouse input to the browser's widget.
void SendMouse(MapView& host, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QWidget* target = host.webView()->focusProxy();
    ASSERT_NE(target, nullptr);
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A real drag of the map from `from` 40 pixels left and 32 up.
void Drag(MapView& host, QPoint from) {
    SendMouse(host, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 8; ++step) {
        QTest::qWait(20);
        SendMouse(host, QEvent::MouseMove, from - QPoint(5 * step, 4 * step), Qt::LeftButton);
    }
    QTest::qWait(20);
    SendMouse(host, QEvent::MouseButtonRelease, from - QPoint(40, 32), Qt::NoButton);
}

void Click(MapView& host, QPoint at) {
    SendMouse(host, QEvent::MouseButtonPress, at, Qt::LeftButton);
    QTest::qWait(30);
    SendMouse(host, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

QVariantList Centre(MapView& host) {
    return State(host).value(QStringLiteral("centre")).toList();
}

// The page reads the script's shortest decimals, a little off the single-precision values;
// a map centred on a point pans by whole pixels (at zoom 15 about 4e-5 degrees).
void ExpectNear(const QVariantList& point, const RoutePoint& fix, double degrees = 1e-5) {
    ASSERT_EQ(point.size(), 2);
    EXPECT_NEAR(point[0].toDouble(), fix.latitude, degrees);
    EXPECT_NEAR(point[1].toDouble(), fix.longitude, degrees);
}
constexpr double kPixelDegrees = 5e-5;

TEST(MapPage, RouteClickAndFollow) {
    LoadedHost loaded(kLanguageEnglish);
    MapView& host = loaded.host;
    host.resize(MapView::kWidth, MapView::kHeight);
    ASSERT_TRUE(loaded.WaitReady());
    QSignalSpy clicks(&host, &MapView::routeFixClicked);
    QSignalSpy follows(&host, &MapView::followingChanged);
    const std::vector<RoutePoint> route = TestRoute();

    host.SetRoute(route);
    EXPECT_TRUE(loaded.scripts.last().startsWith(
        QStringLiteral("SetRoute([[37.4397,127.1736,0],[37.4399,127.1738,5],")))
        << loaded.scripts.last().toStdString();
    const std::vector<int> events = {5, 12};
    host.MarkRouteEvents(events);
    EXPECT_EQ(loaded.scripts.last(), QStringLiteral("MarkRouteEvents([5,12])"));
    QVariantMap state = State(host);
    EXPECT_EQ(state.value(QStringLiteral("routeLength")).toInt(), 20);
    // Speeds in colour steps from green to red: several lines, and the legend's scale.
    EXPECT_GE(state.value(QStringLiteral("routeSegments")).toInt(), 5);
    EXPECT_EQ(state.value(QStringLiteral("legend")).toString(), QStringLiteral("0100 km/h"));
    EXPECT_EQ(state.value(QStringLiteral("routeEvents")).toList(), (QVariantList{5, 12}));
    EXPECT_TRUE(state.value(QStringLiteral("following")).toBool());
    EXPECT_FALSE(state.value(QStringLiteral("followButton")).toBool());

    // A click on the route, a little beside fix 8: the program hears of fix 8; a click on an
    // event's mark: that fix.
    const QRect map(0, 0, MapView::kWidth, MapView::kHeight - 18);
    const QPoint fix8 = FixPoint(host, 8);
    ASSERT_TRUE(map.contains(fix8)) << fix8.x() << "," << fix8.y();
    Click(host, fix8 + QPoint(2, 3));
    ASSERT_TRUE(WaitFor([&] { return clicks.size() == 1; }));
    EXPECT_EQ(clicks[0].at(0).toInt(), 8);
    const QPoint fix12 = FixPoint(host, 12);
    ASSERT_TRUE(map.contains(fix12));
    Click(host, fix12);
    ASSERT_TRUE(WaitFor([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks[1].at(0).toInt(), 12);
    // Off the route nothing is reported.
    Click(host, QPoint(map.right() - 30, map.bottom() - 40));
    QTest::qWait(300);
    EXPECT_EQ(clicks.size(), 2);

    // The car on the route: the map follows it.
    host.ShowRouteFix(3);
    EXPECT_EQ(loaded.scripts.last(), QStringLiteral("ShowRouteFix(3)"));
    state = State(host);
    EXPECT_EQ(state.value(QStringLiteral("routeFix")).toInt(), 3);
    ExpectNear(state.value(QStringLiteral("marker")).toList(), route[3]);
    ExpectNear(Centre(host), route[3], kPixelDegrees);

    // A drag stops following: the car moves on, the map stays.
    const QPoint from(map.right() - 40, map.bottom() - 50);
    Drag(host, from);
    ASSERT_TRUE(WaitFor([&] { return follows.size() == 1; }));
    EXPECT_FALSE(follows[0].at(0).toBool());
    EXPECT_FALSE(host.following());
    state = State(host);
    EXPECT_FALSE(state.value(QStringLiteral("following")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("followButton")).toBool());
    // The map glides on a little after the release.
    QVariantList dragged;
    ASSERT_TRUE(WaitFor([&] {
        QTest::qWait(300);
        const QVariantList now = Centre(host);
        const bool still = now == dragged;
        dragged = now;
        return still;
    }));
    host.ShowRouteFix(16);
    ExpectNear(State(host).value(QStringLiteral("marker")).toList(), route[16]);
    EXPECT_EQ(Centre(host), dragged);
    EXPECT_EQ(clicks.size(), 2);  // a drag is no click

    // The "follow" button: following again, the map on the car.
    const QVariantList button =
        Evaluate(host, QStringLiteral("(function () {"
                                      "  var r = document.querySelector('.follow-button')"
                                      "      .getBoundingClientRect();"
                                      "  return [r.left + r.width / 2, r.top + r.height / 2];"
                                      "})()"))
            .toList();
    ASSERT_EQ(button.size(), 2);
    EXPECT_EQ(Evaluate(host, QStringLiteral("document.querySelector('.follow-button').textContent"))
                  .toString(),
              QStringLiteral("Follow"));
    Click(host, QPoint(qRound(button[0].toDouble()), qRound(button[1].toDouble())));
    ASSERT_TRUE(WaitFor([&] { return follows.size() == 2; }));
    EXPECT_TRUE(follows[1].at(0).toBool());
    EXPECT_TRUE(host.following());
    state = State(host);
    EXPECT_FALSE(state.value(QStringLiteral("followButton")).toBool());
    ExpectNear(Centre(host), route[16], kPixelDegrees);

    // The route as the user sees it, written beside the test for a look.
    QImage picture;
    ASSERT_TRUE(WaitFor([&] {
        QTest::qWait(200);
        picture = host.grab().toImage();
        int red = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor color = picture.pixelColor(x, y);
                red += color.red() > 180 && color.green() < 90 && color.blue() < 60 ? 1 : 0;
            }
        }
        return red > 10;  // the route's fast end is on screen
    }));
    EXPECT_TRUE(picture.save(QStringLiteral(KESTRO_TEST_OUTPUT_DIR "/map_route_en.png")));

    // An empty route removes it and its legend.
    host.SetRoute({});
    state = State(host);
    EXPECT_EQ(state.value(QStringLiteral("routeLength")).toInt(), 0);
    EXPECT_EQ(state.value(QStringLiteral("routeSegments")).toInt(), 0);
    EXPECT_EQ(state.value(QStringLiteral("legend")).toString(), QString());
    EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join(u'\n').toStdString();
}

// Route scripts: only numbers reach the page; a route with an invalid point, and negative
// indices, run nothing; before the page is ready the latest of each waits, the route first.
TEST(MapPage, RouteScriptsAndWaitingForThePage) {
    const std::vector<RoutePoint> bad[] = {
        {{91.0f, 0.0f, 0.0f}},
        {{0.0f, -180.5f, 0.0f}},
        {{0.0f, 0.0f, -1.0f}},
        {{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}},
        {{0.0f, 0.0f, std::numeric_limits<float>::infinity()}},
    };
    for (const auto& route : bad) {
        EXPECT_EQ(MapRouteScript(route), "");
    }
    const std::vector<RoutePoint> good = {{-48.1173f, -11.5167f, 41.4848f},
                                          {0.00001f, 180.0f, 0.0f}};
    EXPECT_EQ(MapRouteScript(good), "SetRoute([[-48.1173,-11.5167,41.4848],[0.00001,180,0]])");
    EXPECT_EQ(MapRouteScript({}), "SetRoute([])");
    const std::vector<int> negative = {1, -2};
    EXPECT_EQ(MapRouteEventsScript(negative), "");
    EXPECT_EQ(MapRouteEventsScript({}), "MarkRouteEvents([])");
    EXPECT_EQ(MapRouteFixScript(-1), "");
    EXPECT_EQ(MapRouteFixScript(7), "ShowRouteFix(7)");

    LoadedHost loaded(kLanguageKorean);
    MapView& host = loaded.host;
    ASSERT_FALSE(host.scriptReady());
    const std::vector<RoutePoint> route = TestRoute();
    const std::vector<int> events = {2};
    host.ShowRouteFix(4);
    host.MarkRouteEvents(events);
    host.SetRoute(route);  // a new route: the marks and the fix of the one before go
    host.MarkRouteEvents(events);
    host.ShowRouteFix(6);
    host.ShowRouteFix(-3);
    EXPECT_TRUE(loaded.scripts.isEmpty());
    ASSERT_TRUE(loaded.WaitReady());
    ASSERT_EQ(loaded.scripts.size(), 3);
    EXPECT_TRUE(loaded.scripts[0].startsWith(QStringLiteral("SetRoute([[")));
    EXPECT_EQ(loaded.scripts[1], QStringLiteral("MarkRouteEvents([2])"));
    EXPECT_EQ(loaded.scripts[2], QStringLiteral("ShowRouteFix(6)"));
    const QVariantMap state = State(host);
    EXPECT_EQ(state.value(QStringLiteral("routeLength")).toInt(), 20);
    EXPECT_EQ(state.value(QStringLiteral("routeEvents")).toList(), (QVariantList{2}));
    EXPECT_EQ(state.value(QStringLiteral("routeFix")).toInt(), 6);
    EXPECT_EQ(state.value(QStringLiteral("legend")).toString(), QStringLiteral("0100 km/h"));
    EXPECT_EQ(Evaluate(host, QStringLiteral("document.querySelector('.follow-button').textContent"))
                  .toString(),
              QString::fromUtf8("따라가기"));
    // The page itself takes only numbers.
    for (const char* text : {"SetRoute('x')", "SetRoute([[1,2]])", "SetRoute([[1,2,'3']])",
                             "MarkRouteEvents([1.5])", "ShowRouteFix('2')", "ShowRouteFix(99)"}) {
        Evaluate(host, QString::fromLatin1(text));
    }
    const QVariantMap after = State(host);
    EXPECT_EQ(after.value(QStringLiteral("routeLength")).toInt(), 20);
    EXPECT_EQ(after.value(QStringLiteral("routeFix")).toInt(), 6);
    EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join(u'\n').toStdString();
}

// ---- The routes of many trips ------------------------------------------------------------

// A trip of `count` points from (latitude, longitude) in steps of `step` degrees north-east.
std::vector<RoutePoint> TripPoints(double latitude, double longitude, int count,
                                   double step = 0.0004) {
    std::vector<RoutePoint> points;
    for (int i = 0; i < count; ++i) {
        points.push_back({static_cast<float>(latitude + step * i),
                          static_cast<float>(longitude + step * i), 0.0f});
    }
    return points;
}

// The viewport point (CSS pixels) of the program's point `index` of trip `id`.
QPoint TripPoint(MapView& host, int id, int index) {
    const QVariantList point =
        Evaluate(host, QStringLiteral("MapTripPointPoint(%1, %2)").arg(id).arg(index)).toList();
    EXPECT_EQ(point.size(), 2) << id << ":" << index;
    return point.size() == 2 ? QPoint(qRound(point[0].toDouble()), qRound(point[1].toDouble()))
                             : QPoint();
}

// Pixels of the many trips' line colour (#4a90e2) in the host's picture, once the compositor
// shows the page's latest frame (waited for until `wanted` holds).
int RoutesColourPixels(MapView& host, const std::function<bool(int)>& wanted) {
    int count = -1;
    WaitFor([&] {
        QTest::qWait(200);
        const QImage picture = host.grab().toImage();
        count = 0;
        // Above the attribution, whose link is blue too.
        for (int y = 0; y < picture.height() - 40; ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor color = picture.pixelColor(x, y);
                count += color.blue() > 150 && color.red() < 130 && color.green() > 100 &&
                                 color.green() < 180
                             ? 1
                             : 0;
            }
        }
        if (!wanted(count)) {
            picture.save(QStringLiteral(KESTRO_TEST_OUTPUT_DIR "/map_routes_unexpected.png"));
        }
        return wanted(count);
    });
    return count;
}

// Many trips on the map: drawn, the one under the pointer highlighted, a real click on one
// reporting the trip and the program's index of its nearest point (also where the program
// left invalid points out), marks reporting theirs, and the program taking only clicks on
// trips it gave.
TEST(MapPage, ManyTripsClickAndHover) {
    LoadedHost loaded(kLanguageEnglish);
    MapView& host = loaded.host;
    host.resize(MapView::kWidth, MapView::kHeight);
    ASSERT_TRUE(loaded.WaitReady());
    QSignalSpy clicks(&host, &MapView::tripRouteClicked);

    const std::vector<RoutePoint> north = TripPoints(37.4440, 127.1700, 12);
    // Points 3 and 4 are no position: the page gets the others with their indices.
    std::vector<RoutePoint> south = TripPoints(37.4380, 127.1730, 14);
    south[3].latitude = std::numeric_limits<float>::quiet_NaN();
    south[4].longitude = 200.0f;
    const std::vector<RoutePoint> lone = TripPoints(37.4440, 127.1790, 1);
    const std::vector<MapTrip> trips = {{40, north}, {9, south}, {0, lone}};
    const std::vector<MapTripPoint> events = {{40, 6}, {9, 4}, {9, 1}};
    host.SetRoutes(trips, events, true);
    EXPECT_TRUE(loaded.scripts.last().startsWith(QStringLiteral("SetRoutes([[40,[37.444,127.17,")))
        << loaded.scripts.last().toStdString();
    QVariantMap state = State(host);
    EXPECT_TRUE(state.value(QStringLiteral("routesShown")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("routesTrips")).toInt(), 3);
    EXPECT_EQ(state.value(QStringLiteral("routesLines")).toInt(), 3);
    EXPECT_EQ(state.value(QStringLiteral("routesMarks")).toInt(), 2);  // 9:4 is no position
    EXPECT_GT(RoutesColourPixels(host, [](int pixels) { return pixels > 40; }), 40);

    // Fitted: every trip's ends are in the map.
    const QRect map(0, 0, MapView::kWidth, MapView::kHeight - 18);
    for (const auto& [id, index] : {std::pair{40, 0}, {40, 11}, {9, 0}, {9, 13}, {0, 0}}) {
        EXPECT_TRUE(map.contains(TripPoint(host, id, index))) << id << ":" << index;
    }
    EXPECT_TRUE(Evaluate(host, QStringLiteral("MapTripPointPoint(9, 3)")).isNull());

    // A click a little beside point 11 of trip 9, the 10th point the page has of it.
    const QPoint south11 = TripPoint(host, 9, 11);
    ASSERT_GE((TripPoint(host, 9, 12) - south11).manhattanLength(), 10);
    Click(host, south11 + QPoint(2, -2));
    ASSERT_TRUE(WaitFor([&] { return clicks.size() == 1; }));
    EXPECT_EQ(clicks[0], (QVariantList{9, 11}));
    Click(host, TripPoint(host, 40, 2) + QPoint(-1, 2));
    ASSERT_TRUE(WaitFor([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks[1], (QVariantList{40, 2}));
    // A mark; the trip of one point.
    Click(host, TripPoint(host, 9, 1));
    ASSERT_TRUE(WaitFor([&] { return clicks.size() == 3; }));
    EXPECT_EQ(clicks[2], (QVariantList{9, 1}));
    Click(host, TripPoint(host, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return clicks.size() == 4; }));
    EXPECT_EQ(clicks[3], (QVariantList{0, 0}));
    // Off the trips nothing is reported.
    Click(host, QPoint(map.left() + 20, map.bottom() - 20));
    QTest::qWait(300);
    EXPECT_EQ(clicks.size(), 4);

    // The pointer over trip 40 highlights it; off it, none.
    const QPoint over = TripPoint(host, 40, 8);
    for (int step = 0; step < 3; ++step) {
        SendMouse(host, QEvent::MouseMove, over + QPoint(step, 0), Qt::NoButton);
        QTest::qWait(50);
    }
    EXPECT_TRUE(
        WaitFor([&] { return State(host).value(QStringLiteral("routesHovered")).toInt() == 40; }));
    SendMouse(host, QEvent::MouseMove, QPoint(map.left() + 20, map.bottom() - 20), Qt::NoButton);
    EXPECT_TRUE(WaitFor([&] {
        QTest::qWait(50);
        return State(host).value(QStringLiteral("routesHovered")).toInt() == -1;
    }));

    // The program takes a click only on a trip it gave and a point the trip has: one sent
    // before other trips replaced these names a trip no longer there.
    auto* bridge = host.findChild<MapPageBridge*>();
    ASSERT_NE(bridge, nullptr);
    bridge->tripRouteClicked(QJsonValue(9), QJsonValue(13));
    bridge->tripRouteClicked(QJsonValue(9), QJsonValue(14));
    bridge->tripRouteClicked(QJsonValue(41), QJsonValue(0));
    bridge->tripRouteClicked(QJsonValue(QStringLiteral("9")), QJsonValue(1));
    ASSERT_EQ(clicks.size(), 5);
    EXPECT_EQ(clicks[4], (QVariantList{9, 13}));
    host.SetRoutes(std::span(trips).subspan(1), {}, false);
    bridge->tripRouteClicked(QJsonValue(40), QJsonValue(1));
    host.ClearRoutes();
    bridge->tripRouteClicked(QJsonValue(9), QJsonValue(1));
    EXPECT_EQ(clicks.size(), 5);
    EXPECT_EQ(RoutesColourPixels(host, [](int pixels) { return pixels == 0; }), 0);
    EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join(u'\n').toStdString();
}

// The single trip and the many trips take turns: the latest shown hides the other, whose
// data waits; ClearRoutes brings back the single trip; a car moving meanwhile does not move
// the many trips' map. Scripts waiting for the page keep their order.
TEST(MapPage, SingleAndManyTripsTakeTurns) {
    const std::vector<RoutePoint> route = TestRoute();
    const std::vector<RoutePoint> far = TripPoints(35.10, 129.00, 30, 0.001);
    const std::vector<MapTrip> trips = {{1, far}, {2, TripPoints(35.12, 129.01, 5)}};
    {
        // Waiting for the page: the route, then the many trips; they run in that order.
        LoadedHost loaded(kLanguageEnglish);
        loaded.host.SetRoute(route);
        loaded.host.SetRoutes(trips, {}, true);
        ASSERT_TRUE(loaded.WaitReady());
        ASSERT_EQ(loaded.scripts.size(), 2);
        EXPECT_TRUE(loaded.scripts[0].startsWith(QStringLiteral("SetRoute(")));
        EXPECT_TRUE(loaded.scripts[1].startsWith(QStringLiteral("SetRoutes(")));
        EXPECT_TRUE(State(loaded.host).value(QStringLiteral("routesShown")).toBool());
    }
    LoadedHost loaded(kLanguageEnglish);
    MapView& host = loaded.host;
    host.resize(MapView::kWidth, MapView::kHeight);
    host.SetRoutes(trips, {}, true);
    host.SetRoute(route);  // later: the single trip is shown
    ASSERT_TRUE(loaded.WaitReady());
    ASSERT_EQ(loaded.scripts.size(), 2);
    EXPECT_TRUE(loaded.scripts[0].startsWith(QStringLiteral("SetRoutes(")));
    EXPECT_TRUE(loaded.scripts[1].startsWith(QStringLiteral("SetRoute(")));
    host.ShowRouteFix(3);
    QVariantMap state = State(host);
    EXPECT_FALSE(state.value(QStringLiteral("routesShown")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("routesLines")).toInt(), 0);
    EXPECT_TRUE(state.value(QStringLiteral("routeShown")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("legend")).toString(), QStringLiteral("0100 km/h"));
    ExpectNear(state.value(QStringLiteral("marker")).toList(), route[3]);

    // The many trips: the route, its legend and the car leave the map; it moves onto them.
    host.SetRoutes(trips, {}, true);
    state = State(host);
    EXPECT_TRUE(state.value(QStringLiteral("routesShown")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("routesLines")).toInt(), 2);
    EXPECT_FALSE(state.value(QStringLiteral("routeShown")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("legend")).toString(), QString());
    EXPECT_TRUE(state.value(QStringLiteral("marker")).isNull());
    EXPECT_EQ(state.value(QStringLiteral("routeLength")).toInt(), 20);  // kept for later
    const QVariantList centre = Centre(host);
    ASSERT_EQ(centre.size(), 2);
    EXPECT_NEAR(centre[0].toDouble(), 35.1, 0.05);
    // The car moves on meanwhile: nothing shows it and the map stays on the trips.
    host.ShowRouteFix(9);
    host.RunMapScript("37.439701", "127.173599");
    state = State(host);
    EXPECT_TRUE(state.value(QStringLiteral("marker")).isNull());
    EXPECT_EQ(Centre(host), centre);
    EXPECT_EQ(state.value(QStringLiteral("coordinates")).toString(),
              QStringLiteral("37.439701, 127.173599"));
    // Dragging the trips' map is not leaving the car: it is followed again once shown.
    QSignalSpy follows(&host, &MapView::followingChanged);
    Drag(host, QPoint(150, 100));
    ASSERT_TRUE(WaitFor([&] { return Centre(host) != centre; }));
    QTest::qWait(300);
    EXPECT_TRUE(follows.isEmpty());
    EXPECT_TRUE(State(host).value(QStringLiteral("following")).toBool());

    // ClearRoutes: the single trip's route and car again, where the car is now, and a click
    // on the route is the route's again.
    host.ClearRoutes();
    state = State(host);
    EXPECT_FALSE(state.value(QStringLiteral("routesShown")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("routesTrips")).toInt(), 0);
    EXPECT_TRUE(state.value(QStringLiteral("routeShown")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("legend")).toString(), QStringLiteral("0100 km/h"));
    ExpectMarkerAt(state, 37.439701, 127.173599);
    QSignalSpy fixClicks(&host, &MapView::routeFixClicked);
    while (Zoom(host) != 16) {  // the trips' zoom: fixes a dozen pixels apart again
        host.RunMapScript(kMapZoomKey, Zoom(host) < 16 ? kMapZoomIn : kMapZoomOut);
    }
    const QPoint fix5 = FixPoint(host, 5);
    ASSERT_TRUE(QRect(0, 0, MapView::kWidth, MapView::kHeight - 18).contains(fix5));
    Click(host, fix5);
    ASSERT_TRUE(WaitFor([&] { return fixClicks.size() == 1; }));
    EXPECT_EQ(fixClicks[0].at(0).toInt(), 5);

    // An empty route does not take the map from the many trips; a new route does.
    host.SetRoutes(trips, {}, false);
    host.SetRoute({});
    state = State(host);
    EXPECT_TRUE(state.value(QStringLiteral("routesShown")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("routesLines")).toInt(), 2);
    host.SetRoute(route);
    state = State(host);
    EXPECT_FALSE(state.value(QStringLiteral("routesShown")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("routeShown")).toBool());

    // No trips at all is still the many trips' map: empty, the single trip hidden.
    host.SetRoutes({}, {}, true);
    state = State(host);
    EXPECT_TRUE(state.value(QStringLiteral("routesShown")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("routesLines")).toInt(), 0);
    EXPECT_FALSE(state.value(QStringLiteral("routeShown")).toBool());

    // The page itself takes only what the program sends; nothing else changes a thing.
    host.SetRoutes(trips, {}, false);
    loaded.scripts.clear();
    const std::vector<MapTrip> negative = {{-3, far}};
    host.SetRoutes(negative, {}, true);
    const std::vector<MapTripPoint> pastTheEnd = {{2, 5}};
    host.SetRoutes(trips, pastTheEnd, true);
    EXPECT_TRUE(loaded.scripts.isEmpty()) << loaded.scripts.join(u'\n').toStdString();
    for (const char* text : {
             "SetRoutes('x', [], false)",
             "SetRoutes([[1, [35, 129]]], [], 1)",
             "SetRoutes([[1, [35, 129, 35]]], [], false)",
             "SetRoutes([[1, [35, '129']]], [], false)",
             "SetRoutes([[1, [95, 129]]], [], false)",
             "SetRoutes([[-1, [35, 129]]], [], false)",
             "SetRoutes([[1.5, [35, 129]]], [], false)",
             "SetRoutes([[1, [35, 129]], [1, [36, 129]]], [], false)",
             "SetRoutes([[1, [35, 129, 36, 129], [1, 0]]], [], false)",
             "SetRoutes([[1, [35, 129, 36, 129], [0]]], [], false)",
             "SetRoutes([[1, [35, 129]]], [[1, '0']], false)",
             "SetRoutes([[1, [35, 129]]], [[1]], false)",
             "SetRoutes([[1, []]], [], false)",
             "SetRoutes([[1, [35, 129], [0], 4]], [], false)",
         }) {
        Evaluate(host, QString::fromLatin1(text));
    }
    state = State(host);
    EXPECT_EQ(state.value(QStringLiteral("routesTrips")).toInt(), 2);
    EXPECT_EQ(state.value(QStringLiteral("routesLines")).toInt(), 2);
    EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join(u'\n').toStdString();
}

// A library's worth of trips (500 of 600 points) drawn in the real page: how long the script
// takes to build, to run and draw, and a zoom step to redraw, printed for a look (no limits:
// the machine's speed varies); every trip is drawn and a click still finds its point.
TEST(MapPage, LargeLibraryOfTrips) {
    constexpr int kTrips = 500;
    constexpr int kPoints = 600;
    std::vector<MapTrip> trips;
    for (int t = 0; t < kTrips; ++t) {
        // Trips wander over a region of about 40 x 40 km, each a different bent line.
        MapTrip trip{1000 + t, {}};
        double latitude = 37.2 + 0.016 * (t % 25);
        double longitude = 126.9 + 0.02 * (t / 25);
        for (int i = 0; i < kPoints; ++i) {
            latitude += 0.00012 * std::sin(0.01 * i + t);
            longitude += 0.00012 * std::cos(0.013 * i + 0.5 * t);
            trip.points.push_back(
                {static_cast<float>(latitude), static_cast<float>(longitude), 0.0f});
        }
        trips.push_back(std::move(trip));
    }
    std::vector<MapTripPoint> events;
    for (int t = 0; t < kTrips; t += 5) {
        events.push_back({1000 + t, kPoints / 2});
    }

    QElapsedTimer timer;
    timer.start();
    const std::string script = MapRoutesScript(trips, events, true);
    const qint64 buildMs = timer.elapsed();
    ASSERT_FALSE(script.empty());

    LoadedHost loaded(kLanguageEnglish);
    MapView& host = loaded.host;
    host.resize(MapView::kWidth, MapView::kHeight);
    ASSERT_TRUE(loaded.WaitReady());
    QSignalSpy clicks(&host, &MapView::tripRouteClicked);
    // A zoom step in and out, in the page's own time: the map's own work (tiles, grid) is
    // the same with and without the trips.
    const auto zoomMs = [&host] {
        return Evaluate(host, QStringLiteral("(function () { var t = performance.now();"
                                             " MessageReceived('0,1'); MessageReceived('0,-1');"
                                             " return performance.now() - t; })()"))
            .toDouble();
    };
    const double emptyZoomMs = zoomMs();
    timer.restart();
    host.SetRoutes(trips, events, true);
    const QVariantMap state = State(host);  // runs after the script is done
    const qint64 runMs = timer.elapsed();
    EXPECT_EQ(state.value(QStringLiteral("routesLines")).toInt(), kTrips);
    EXPECT_EQ(state.value(QStringLiteral("routesMarks")).toInt(), kTrips / 5);
    const double routesZoomMs = zoomMs();
    const QVariantMap zoomed = State(host);
    std::printf(
        "many trips: %d trips x %d points, script of %zu bytes built in %lld ms, run in %lld ms "
        "(SetRoutes %.0f ms in the page, of which drawing %.0f ms; %d points drawn at zoom %d); "
        "a zoom step in and out %.0f ms (%.0f ms without the trips; simplifying %.0f ms)\n",
        kTrips, kPoints, script.size(), static_cast<long long>(buildMs),
        static_cast<long long>(runMs), state.value(QStringLiteral("routesCallMs")).toDouble(),
        state.value(QStringLiteral("routesDrawMs")).toDouble(),
        state.value(QStringLiteral("routesPointsDrawn")).toInt(),
        state.value(QStringLiteral("zoom")).toInt(), routesZoomMs, emptyZoomMs,
        zoomed.value(QStringLiteral("routesSimplifyMs")).toDouble());
    // Simplified to the zoom: far fewer points drawn than given, more when zoomed in.
    const int drawn = state.value(QStringLiteral("routesPointsDrawn")).toInt();
    EXPECT_LT(drawn, kTrips * kPoints / 4);
    for (const char* step : {kMapZoomIn, kMapZoomIn, kMapZoomIn, kMapZoomOut, kMapZoomOut}) {
        host.RunMapScript(kMapZoomKey, step);
    }
    EXPECT_GT(State(host).value(QStringLiteral("routesPointsDrawn")).toInt(), drawn);
    host.RunMapScript(kMapZoomKey, kMapZoomOut);
    EXPECT_EQ(State(host).value(QStringLiteral("routesPointsDrawn")).toInt(), drawn);

    // A click on a trip's point, where others may cross: the point reported is one of the
    // trip clicked, at the click within the lines' tolerance.
    const QPoint at = TripPoint(host, 1000 + kTrips - 1, kPoints / 2 + 1);
    Click(host, at);
    ASSERT_TRUE(WaitFor([&] { return clicks.size() == 1; }));
    const QPoint reported = TripPoint(host, clicks[0].at(0).toInt(), clicks[0].at(1).toInt());
    EXPECT_LE(std::hypot(reported.x() - at.x(), reported.y() - at.y()), 11.0)
        << reported.x() << "," << reported.y() << " for " << at.x() << "," << at.y();
    EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join(u'\n').toStdString();
}

// Without the map script (no Leaflet) the page keeps its grid background: the route calls
// (of one trip and of many) do nothing and raise no script error.
TEST(MapPage, WithoutTheMapScriptRouteCallsDoNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = QFileInfo(MapPagePath(kLanguageEnglish)).absolutePath();
    for (const char* file : {"map_page.js", "map_page.css"}) {
        ASSERT_TRUE(QFile::copy(source + u'/' + QLatin1String(file), dir.filePath(file)));
    }
    QFile original(MapPagePath(kLanguageEnglish));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QString html = QString::fromUtf8(original.readAll());
    html.replace(QStringLiteral("<script src=\"vendor/leaflet/leaflet.js\"></script>"), QString());
    QFile page(dir.filePath(QStringLiteral("map2en.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(html.toUtf8());
    page.close();

    LoadedHost loaded(kLanguageEnglish, page.fileName());
    MapView& host = loaded.host;
    ASSERT_TRUE(loaded.WaitReady());
    host.SetRoute(TestRoute());
    const std::vector<int> events = {1};
    host.MarkRouteEvents(events);
    host.ShowRouteFix(2);
    const std::vector<RoutePoint> route = TestRoute();
    const std::vector<MapTrip> trips = {{1, route}};
    const std::vector<MapTripPoint> marks = {{1, 4}};
    host.SetRoutes(trips, marks, true);
    EXPECT_EQ(State(host).value(QStringLiteral("routesTrips")).toInt(), 1);
    EXPECT_TRUE(Evaluate(host, QStringLiteral("MapTripPointPoint(1, 4)")).isNull());
    host.ClearRoutes();
    host.RunMapScript("37.439701", "127.173599");
    const QVariantMap state = State(host);
    EXPECT_FALSE(state.value(QStringLiteral("leaflet")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("offline")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("routeLength")).toInt(), 20);
    EXPECT_EQ(state.value(QStringLiteral("routeSegments")).toInt(), 0);
    EXPECT_EQ(state.value(QStringLiteral("coordinates")).toString(),
              QStringLiteral("37.439701, 127.173599"));
    EXPECT_TRUE(Evaluate(host, QStringLiteral("MapRouteFixPoint(2)")).isNull());
    EXPECT_EQ(state.value(QStringLiteral("routesLines")).toInt(), 0);
    EXPECT_EQ(loaded.scripts.size(), 6);
    EXPECT_TRUE(loaded.errors.isEmpty()) << loaded.errors.join(u'\n').toStdString();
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
