// What the map page sends back through the web channel, read by the program: the page is
// the program's own, but its values arrive as JSON and are taken only when they are exactly
// what the call means (a whole number in range, never a text or a fraction).
#pragma once

#include <QJsonValue>

#include <optional>

#include "telemetry/map_script.h"

namespace kestro {

// An index or id sent by the page: a JSON number that is a whole number from 0 to INT_MAX;
// nothing for anything else (a text, even "3", a fraction, a negative number, null).
std::optional<int> MapPageIndexOf(const QJsonValue& value);

// A click on one of many trips' routes as the page reports it (tripRouteClicked(id, index)):
// the trip's id and the program's index of its point nearest the click; nothing unless both
// are such indices.
std::optional<MapTripPoint> MapTripPointOfClick(const QJsonValue& tripId,
                                                const QJsonValue& pointIndex);

}  // namespace kestro
