// The program's side of the map page: the one script it runs, the page to load for each
// interface language, and the click rule of the map host's zoom bands. For a whole route
// (a trip) three more scripts: the route with its speeds, the fixes of its events, and the
// fix the car is at. For the routes of many trips at once (the library's map) one script
// draws them with their event marks and one removes them again.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui_language.h"

namespace kestro {

// Arguments of MessageReceived: a position ("37.439701", "127.173599"), "-1","-1" (no
// position), "0","1" and "0","-1" (one zoom step in and out).
inline constexpr char kMapClear[] = "-1";
inline constexpr char kMapZoomKey[] = "0";
inline constexpr char kMapZoomIn[] = "1";
inline constexpr char kMapZoomOut[] = "-1";
// Command 1 of the map host centres the map here.
inline constexpr char kDefaultLatitude[] = "37.43970";
inline constexpr char kDefaultLongitude[] = "127.17360";

// True for a plain decimal number: an optional minus, digits, optionally a point and more
// digits. Only such arguments are ever put into a script, so data can never change what
// the script does.
bool IsScriptNumber(std::string_view text);

// "MessageReceived('" + first + "," + second + "')", or an empty text when either argument is
// not a plain decimal number.
std::string MapScriptText(std::string_view first, std::string_view second);

// One fix of a route on the map: a valid position (latitude -90..90, longitude -180..180)
// and the speed there in km/h (at least 0). Its place in the route is its index.
struct RoutePoint {
    float latitude = 0.0f;
    float longitude = 0.0f;
    float speedKmh = 0.0f;
};

// "SetRoute([[37.4397,127.1736,41.48],...])" (numbers in their shortest plain decimal form,
// whatever the locale), "SetRoute([])" for no route; an empty text when any point is not a
// valid position with a finite speed of at least 0 (the route's indices must stay those of
// the program's fixes, so no point is left out).
std::string MapRouteScript(std::span<const RoutePoint> points);
// "MarkRouteEvents([3,17])": the route's fixes where event recordings are; an empty text
// when an index is negative.
std::string MapRouteEventsScript(std::span<const int> fixIndices);
// "ShowRouteFix(12)": the car at that fix of the route; an empty text for a negative index.
std::string MapRouteFixScript(int fixIndex);

// One trip among many on the map: the program's id for it (at least 0, one trip each) and
// its points as its route has them (the speed is not drawn here). A point's index in
// `points` is what a click on the trip reports.
struct MapTrip {
    int id = 0;
    std::vector<RoutePoint> points;
};

// A place on one of the trips: an event mark (the point where an event recording is), or
// what a click on the trips' routes reports (the point of the trip nearest the click).
struct MapTripPoint {
    int tripId = 0;
    int pointIndex = 0;
    bool operator==(const MapTripPoint&) const = default;
};

// "SetRoutes([[3,[37.4397,127.1736,37.4399,127.1738]],[8,[...],[0,2]]],[[3,1]],true)": the
// trips, each as its id and its points' latitudes and longitudes one after another, and the
// event marks as [trip id, point index]; true moves the map onto them all. A point that is no
// valid position (not finite, latitude past +-90, longitude past +-180) is left out and its
// trip then carries the program's index of each point kept as a third list, so a click still
// reports the program's index; a trip without a valid point is left out, and so is a mark on
// a point left out. An empty text for a negative or repeated trip id, a mark with a negative
// index, a trip id not among `trips` or an index past its trip's points.
std::string MapRoutesScript(std::span<const MapTrip> trips, std::span<const MapTripPoint> events,
                            bool fit);
// "ClearRoutes()": the trips drawn by MapRoutesScript go and the single trip's route (if any)
// shows again.
std::string MapClearRoutesScript();

// The page file of a language, below the program's data folder: "map/map2ko.html" (Korean),
// "map/map2jp.html" (Japanese), "map/map2en.html" (any other).
const char* MapPageFile(UiLanguage language);

// A client rectangle, right and bottom exclusive (as the window system reports it).
struct ClientRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

enum class MapClick { None, ZoomIn, ZoomOut };

// The map host's click rule for a press at (x, y), in the coordinates of `client`: only
// presses with x > right - 5 count; top + 185 < y < top + 203 zooms in, top + 204 < y <
// top + 222 zooms out. Points handed on by the main window keep its coordinates, whose x
// always passes, so there only the y bands decide.
MapClick MapClickAction(const ClientRect& client, int x, int y);

// The map host as the telemetry display uses it (user-interface thread only).
class MapTarget {
  public:
    virtual ~MapTarget() = default;
    virtual bool IsMapShown() const = 0;
    virtual void ShowMap() = 0;
    // Runs MapScriptText(first, second) in the page; nothing when there is no page yet to
    // run it in, or when an argument is not a plain decimal number.
    virtual void RunMapScript(std::string_view first, std::string_view second) = 0;
};

}  // namespace kestro
