#include "telemetry/ui/map_view.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "telemetry/map_page_reply.h"
#include "telemetry/program_data.h"

namespace kestro {

namespace {

void ShowApplicationMessage(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QCoreApplication::applicationName(), text, QMessageBox::Ok);
}

}  // namespace

void ViewComponent::ResizeWebView(const QRect& bounds) {
    m_bounds = bounds;
    const double factor = m_ratio * m_scale;
    if (m_view) {
        m_view->setGeometry(
            QRect(bounds.topLeft(), QSize(static_cast<int>(bounds.width() * factor),
                                          static_cast<int>(bounds.height() * factor))));
    }
}

void MapPageBridge::routeClicked(const QJsonValue& fix) {
    if (const std::optional<int> index = MapPageIndexOf(fix)) {
        emit routeFixClicked(*index);
    }
}

void MapPageBridge::tripRouteClicked(const QJsonValue& tripId, const QJsonValue& pointIndex) {
    if (const std::optional<MapTripPoint> point = MapTripPointOfClick(tripId, pointIndex)) {
        emit tripPointClicked(point->tripId, point->pointIndex);
    }
}

void MapPageBridge::followChanged(const QJsonValue& following) {
    if (following.isBool()) {
        emit followingChanged(following.toBool());
    }
}

MapWebPage::MapWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

bool MapWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (type == NavigationTypeLinkClicked && isMainFrame) {
        if (url.scheme() == u"https" || url.scheme() == u"http") {
            QDesktopServices::openUrl(url);
        }
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void MapWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                          const QString& message, int line, const QString& source) {
    emit consoleMessage(static_cast<int>(level), message, line, source);
}

MapView::MapView(QWidget* parent, UiLanguage language, const QString& pagePath)
    : QWidget(parent),
      m_pagePath(pagePath.isEmpty() ? MapPagePath(language) : pagePath),
      m_showMessage(ShowApplicationMessage) {
    resize(kWidth, kHeight);
    StartBrowser();
}

MapView::~MapView() {
    delete m_webView;  // the page goes before its profile
}

void MapView::StartBrowser() {
    m_pageReady = 0;
    // The map's own browsing profile, kept in memory. Tile servers ask programs to say who
    // they are: the program's name is added to the browser's user agent.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpUserAgent(m_profile->httpUserAgent() + QStringLiteral(" Kestro-Viewer"));
    m_webView = new QWebEngineView(this);
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    m_page = new MapWebPage(m_profile, m_webView);
    // The page is a local file; its map tiles come from the network.
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    m_webView->setPage(m_page);
    auto component = std::make_unique<ViewComponent>(m_webView);
    m_viewComponent = component.get();
    m_components.push_back(std::move(component));

    m_bridge = new MapPageBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("viewer"), m_bridge);
    m_webView->page()->setWebChannel(m_channel);
    connect(m_bridge, &MapPageBridge::pageReady, this, &MapView::OnPageReady);
    connect(m_bridge, &MapPageBridge::messageReceived, this, &MapView::OnPageMessage);
    connect(m_bridge, &MapPageBridge::routeFixClicked, this, &MapView::routeFixClicked);
    connect(m_bridge, &MapPageBridge::tripPointClicked, this, &MapView::OnTripPointClicked);
    connect(m_bridge, &MapPageBridge::followingChanged, this, [this](bool following) {
        m_following = following;
        emit followingChanged(following);
    });
    connect(m_webView, &QWebEngineView::loadStarted, this, [this] {
        m_following = true;  // a page starts by following the car
        if (m_scriptReady) {
            m_scriptReady = false;
            emit scriptReadyChanged(false);
        }
    });

    // A page that does not exist cannot be navigated to: the host stays as it is, empty,
    // and every script waits for a page that never comes.
    if (!QFileInfo(m_pagePath).isFile()) {
        return;
    }
    m_webView->load(QUrl::fromLocalFile(m_pagePath));
    m_navigated = true;
    m_viewComponent->ResizeWebView(rect());
    m_pageReady = 1;
}

bool MapView::OnPageTimer() {
    if (m_pageReady != 1) {
        return false;
    }
    hide();
    m_pageReady = 0;
    return true;
}

void MapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_viewComponent && m_navigated) {
        m_viewComponent->ResizeWebView(rect());
    }
}

void MapView::RunMapScript(std::string_view first, std::string_view second) {
    if (!m_webView || !m_navigated) {
        return;  // no page was ever requested: there is nothing to run the script in
    }
    const std::string script = MapScriptText(first, second);
    if (script.empty()) {
        return;  // only plain numbers ever reach the page
    }
    if (m_scriptReady) {
        Execute(script);
        return;
    }
    if (first == kMapZoomKey && (second == kMapZoomIn || second == kMapZoomOut)) {
        m_pendingZoom.push_back(script);
    } else {
        m_pendingPosition = script;  // only the latest position matters
    }
}

void MapView::SetRoute(std::span<const RoutePoint> points) {
    std::string script = MapRouteScript(points);
    if (!script.empty()) {
        m_routesAfterRoute = false;
    }
    RunRouteScript(std::move(script), m_pendingRoute);
    // Marks and the car's fix belong to the route before: they go with it.
    m_pendingRouteEvents.clear();
    m_pendingRouteFix.clear();
}

void MapView::MarkRouteEvents(std::span<const int> fixIndices) {
    RunRouteScript(MapRouteEventsScript(fixIndices), m_pendingRouteEvents);
}

void MapView::ShowRouteFix(int fixIndex) {
    RunRouteScript(MapRouteFixScript(fixIndex), m_pendingRouteFix);
}

void MapView::SetRoutes(std::span<const MapTrip> trips, std::span<const MapTripPoint> events,
                        bool fit) {
    std::string script = MapRoutesScript(trips, events, fit);
    if (script.empty() || !m_webView || !m_navigated) {
        return;
    }
    m_shownTripPoints.clear();
    for (const MapTrip& trip : trips) {
        m_shownTripPoints.emplace(trip.id, static_cast<int>(trip.points.size()));
    }
    m_routesAfterRoute = true;
    RunRouteScript(std::move(script), m_pendingRoutes);
}

void MapView::ClearRoutes() {
    if (!m_webView || !m_navigated) {
        return;
    }
    m_shownTripPoints.clear();
    m_routesAfterRoute = true;
    RunRouteScript(MapClearRoutesScript(), m_pendingRoutes);
}

void MapView::OnTripPointClicked(int tripId, int pointIndex) {
    // A click the page sent before it was given other trips names a trip no longer shown.
    const auto found = m_shownTripPoints.find(tripId);
    if (found != m_shownTripPoints.end() && pointIndex < found->second) {
        emit tripRouteClicked(tripId, pointIndex);
    }
}

void MapView::RunRouteScript(std::string script, std::string& pending) {
    if (!m_webView || !m_navigated || script.empty()) {
        return;
    }
    if (m_scriptReady) {
        Execute(script);
    } else {
        pending = std::move(script);
    }
}

void MapView::Execute(const std::string& script) {
    const QString text = QString::fromUtf8(script.data(), static_cast<qsizetype>(script.size()));
    m_webView->page()->runJavaScript(text);
    emit scriptRun(text);
}

void MapView::OnPageReady() {
    if (!m_scriptReady) {
        m_scriptReady = true;
        emit scriptReadyChanged(true);
    }
    // The route before what is shown on it; the many trips' routes before or after the
    // route as they were called, since the later one is the one shown.
    std::string* const routes = &m_pendingRoutes;
    std::string* const none = nullptr;
    for (std::string* pending :
         {m_routesAfterRoute ? none : routes, &m_pendingRoute, &m_pendingRouteEvents,
          &m_pendingRouteFix, &m_pendingPosition, m_routesAfterRoute ? routes : none}) {
        if (pending && !pending->empty()) {
            Execute(*pending);
            pending->clear();
        }
    }
    for (const std::string& script : m_pendingZoom) {
        Execute(script);
    }
    m_pendingZoom.clear();
}

void MapView::OnPageMessage(const QJsonValue& message) {
    if (!message.isString()) {
        return;  // messages are read as strings only
    }
    const QString text = message.toString();
    if (!text.isEmpty() && m_showMessage) {
        //: Followed by the page's message; the same in every language.
        m_showMessage(this, tr("This message came from Javascript : ") + text);
    }
}

void MapView::OnCommand(int id) {
    if (id == kCommandOk) {
        RunMapScript(kDefaultLatitude, kDefaultLongitude);
    }
}

void MapView::HandleClick(QPoint point) {
    const ClientRect client{0, 0, width(), height()};
    switch (MapClickAction(client, point.x(), point.y())) {
        case MapClick::ZoomIn:
            RunMapScript(kMapZoomKey, kMapZoomIn);
            break;
        case MapClick::ZoomOut:
            RunMapScript(kMapZoomKey, kMapZoomOut);
            break;
        case MapClick::None:
            break;
    }
}

void MapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        HandleClick(event->position().toPoint());
    }
    QWidget::mousePressEvent(event);
}

void MapView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnCommand(kCommandOk);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kestro
