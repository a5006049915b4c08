/*
 * Checks index values from the map page and pairs a trip id with a point index only if both pass.
 */
#include "telemetry/map_page_reply.h"

#include <limits>

namespace kestro {

std::optional<int> MapPageIndexOf(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // The range is tested before the cast, because converting a double outside int's range is
    // undefined.
    const double number = value.toDouble();
    // Also false for NaN, which JSON cannot carry but a double can.
    if (!(number >= 0.0 && number <= static_cast<double>(std::numeric_limits<int>::max()))) {
        return std::nullopt;
    }
    const int index = static_cast<int>(number);
    // The cast drops any fraction: 2.5 becomes 2, which differs and is refused.
    if (static_cast<double>(index) != number) {
        return std::nullopt;
    }
    return index;
}

std::optional<MapTripPoint> MapTripPointOfClick(const QJsonValue& tripId,
                                                const QJsonValue& pointIndex) {
    const std::optional<int> trip = MapPageIndexOf(tripId);
    const std::optional<int> point = MapPageIndexOf(pointIndex);
    if (!trip || !point) {
        return std::nullopt;
    }
    return MapTripPoint{*trip, *point};
}

}  // namespace kestro
