// The map host: MapView, a child of the main window holding an embedded browser (Qt
// WebEngine) that shows the map page of the interface language. The program talks to the
// page through one script call, MessageReceived('first,second'); the page talks back through
// a web channel object: ready() once its script can take calls, postMessage(text) for a text
// that the program shows in a message box.
//
// A whole route (a trip): SetRoute, MarkRouteEvents and ShowRouteFix run the page's route
// scripts; a click on the route comes back as routeFixClicked(fix), with the index of the
// route's fix nearest to the click; followingChanged says when the user's drag stopped the
// map following the car and when the page's "follow" button started it again.
//
// The routes of many trips at once (the library's map): SetRoutes draws them in one colour
// with their event marks and hides the single trip's route, car and track until a route is
// set again (the latest of SetRoute with points and SetRoutes is shown); ClearRoutes removes
// them. A click on one of them comes back as tripRouteClicked(trip id, point index).
//
// Life of the host: created (and shown) at start-up while the page loads; the main window's
// map timer (every 1000 ms) calls OnPageTimer, which hides it once the page has been
// requested; the window hides it again whenever a recording starts to read and the telemetry
// shows it at the first valid fix. Everything runs on the user-interface thread.
#pragma once

#include <QJsonValue>
#include <QObject>
#include <QRect>
#include <QStringList>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui_language.h"
#include "telemetry/map_script.h"

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace kestro {

// A component of the host with a window-message handler (reports nothing handled).
class ComponentBase {
  public:
    virtual ~ComponentBase() = default;
    virtual bool HandleWindowMessage(int /*number*/) { return false; }
};

// Keeps the browser view inside the host: its bounds times ratio x scale (1.0 x 1.0).
class ViewComponent : public ComponentBase {
  public:
    explicit ViewComponent(QWidget* view) : m_view(view) { ResizeWebView(QRect()); }
    void ResizeWebView(const QRect& bounds);

  private:
    QWidget* m_view;
    double m_ratio = 1.0;
    double m_scale = 1.0;
    QRect m_bounds;
};

// The object the page reaches as `viewer` through the web channel.
class MapPageBridge : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // The page's script is set up and takes MessageReceived calls.
    Q_INVOKABLE void ready() { emit pageReady(); }
    // A message from the page; only strings are shown.
    Q_INVOKABLE void postMessage(const QJsonValue& message) { emit messageReceived(message); }
    // A click on the route: the index of the nearest fix.
    Q_INVOKABLE void routeClicked(const QJsonValue& fix);
    // The map stopped or started following the car.
    Q_INVOKABLE void followChanged(const QJsonValue& following);
    // A click on one of many trips' routes: the trip's id and the index of its nearest point.
    Q_INVOKABLE void tripRouteClicked(const QJsonValue& tripId, const QJsonValue& pointIndex);

  signals:
    void pageReady();
    void messageReceived(const QJsonValue& message);
    void routeFixClicked(int fix);
    void tripPointClicked(int tripId, int pointIndex);
    void followingChanged(bool following);
};

// The page inside the host: it stays on the map (a link opens in the user's browser instead)
// and passes the page's console messages on.
class MapWebPage : public QWebEnginePage {
    Q_OBJECT

  public:
    MapWebPage(QWebEngineProfile* profile, QObject* parent);

  signals:
    void consoleMessage(int level, const QString& message, int line, const QString& source);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;
};

class MapView : public QWidget, public MapTarget {
    Q_OBJECT

  public:
    // Dialog resource and size of the host (238 x 200 pixels at (W - 240, 30)).
    static constexpr int kDialogId = 651;
    static constexpr int kWidth = 238;
    static constexpr int kHeight = 200;
    static constexpr int kCommandOk = 1;  // the hidden default button (Enter)

    // Shows `text` in a message box with an OK button (tests put in their own).
    using MessageBoxFunction = std::function<void(QWidget* parent, const QString& text)>;

    // Creates the browser and requests the page of `language`, found with MapPagePath unless
    // `pagePath` is given.
    MapView(QWidget* parent, UiLanguage language, const QString& pagePath = QString());
    ~MapView() override;

    // m_pageReady: 1 once the page has been requested.
    int pageReady() const { return m_pageReady; }
    // The map timer: when the page has been requested, hides the host, clears m_pageReady and
    // returns true (the timer stops); otherwise returns false (it runs again in 1000 ms).
    bool OnPageTimer();

    // MapTarget.
    bool IsMapShown() const override { return !isHidden(); }
    void ShowMap() override { show(); }
    // Runs "MessageReceived('" first "," second "')" in the page (arguments must be plain
    // decimal numbers). Before the page has said it is ready, the call waits and runs then;
    // a waiting position (or clear) is replaced by a newer one, zoom steps are all kept.
    // Without a page (its file was missing) nothing is run or kept.
    void RunMapScript(std::string_view first, std::string_view second) override;

    // Command 1: centre on the default position.
    void OnCommand(int id);
    // The click rule with a point in the host's own client coordinates or, when the main
    // window hands on a press on its background, in the main window's.
    void HandleClick(QPoint point);

    void setMessageBox(MessageBoxFunction showMessage) { m_showMessage = std::move(showMessage); }

    // The route of a trip (replacing the one before; an empty route removes it), the fixes
    // of its event recordings, and the fix the car is at. Before the page is ready the
    // latest of each waits and runs then, the route first; without a page nothing is kept.
    // A route with an invalid point, and negative indices, run nothing.
    void SetRoute(std::span<const RoutePoint> points);
    void MarkRouteEvents(std::span<const int> fixIndices);
    void ShowRouteFix(int fixIndex);
    // The page follows the car (true until the user drags the map).
    bool following() const { return m_following; }

    // The routes of many trips (replacing the ones before; MapRoutesScript says what is drawn
    // and what runs nothing), their event marks, and whether the map moves onto them all.
    // They hide the single trip's route until SetRoute gives one again; ClearRoutes removes
    // them and shows the single trip's route again. Before the page is ready the latest of
    // these waits and runs then, in its order with SetRoute; without a page nothing is kept.
    void SetRoutes(std::span<const MapTrip> trips, std::span<const MapTripPoint> events, bool fit);
    void ClearRoutes();

    // The page has said it is ready for scripts.
    bool scriptReady() const { return m_scriptReady; }
    QString pagePath() const { return m_pagePath; }
    QWebEngineView* webView() const { return m_webView; }
    MapWebPage* page() const { return m_page; }

  signals:
    // The page said it is ready (again after each load).
    void scriptReadyChanged(bool ready);
    // The user clicked the route: the index of the nearest fix of the route.
    void routeFixClicked(int fix);
    // The user clicked one of the trips of SetRoutes: its id and the index (in the points
    // SetRoutes was given) of its point nearest the click. Only for a trip shown and a point
    // it has.
    void tripRouteClicked(int tripId, int pointIndex);
    // The user dragged the map (false) or pressed "follow" (true).
    void followingChanged(bool following);
    // A script was handed to the page.
    void scriptRun(const QString& script);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void StartBrowser();
    void OnPageMessage(const QJsonValue& message);
    void OnPageReady();
    void Execute(const std::string& script);
    // Runs a route script now, or keeps it in `pending` until the page is ready.
    void RunRouteScript(std::string script, std::string& pending);
    void OnTripPointClicked(int tripId, int pointIndex);

    QString m_pagePath;
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_webView = nullptr;  // null until the browser exists
    MapWebPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    MapPageBridge* m_bridge = nullptr;
    std::vector<std::unique_ptr<ComponentBase>> m_components;
    ViewComponent* m_viewComponent = nullptr;
    int m_pageReady = 0;
    bool m_navigated = false;  // the page was requested; the view fills the host from then on
    bool m_scriptReady = false;
    std::string m_pendingPosition;           // latest position or clear waiting for the page
    std::vector<std::string> m_pendingZoom;  // zoom steps waiting for the page
    std::string m_pendingRoute;              // the latest route waiting for the page
    std::string m_pendingRouteEvents;        // its latest event marks
    std::string m_pendingRouteFix;           // the latest fix of the car on it
    std::string m_pendingRoutes;             // the latest SetRoutes or ClearRoutes waiting
    bool m_routesAfterRoute = false;         // it came after the latest SetRoute
    // The trips the page was last given by SetRoutes: id -> the number of its points.
    std::unordered_map<int, int> m_shownTripPoints;
    bool m_following = true;
    MessageBoxFunction m_showMessage;
};

}  // namespace kestro
