// The script of many trips' routes for the map page and the page's report of a click on one:
// what is drawn, what is left out with the program's indices kept, what runs nothing, and
// that no value of the data can put anything but numbers into the script.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonValue>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/map_page_reply.h"
#include "telemetry/map_script.h"
#include "tests/telemetry/comma_locale.h"

namespace kestro {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Points at a latitude and longitude each; the speed is never drawn, so it is any value.
std::vector<RoutePoint> Points(std::initializer_list<std::pair<float, float>> positions) {
    std::vector<RoutePoint> points;
    for (const auto& [latitude, longitude] : positions) {
        points.push_back({latitude, longitude, -7.0f});
    }
    return points;
}

TEST(MapRoutesScript, DrawsTripsWithTheProgramsIndices) {
    const std::vector<RoutePoint> a =
        Points({{37.5f, 127.25f}, {37.75f, 127.5f}, {38.0f, 127.75f}});
    // Points 1 and 3 are no position: left out, the kept ones keep the program's indices.
    const std::vector<RoutePoint> b = Points(
        {{-48.125f, -11.5f}, {kNan, 1.0f}, {-48.25f, -11.75f}, {1.0f, 180.5f}, {90.0f, -180.0f}});
    const std::vector<RoutePoint> none = Points({{91.0f, 0.0f}, {0.0f, -kInf}});
    const std::vector<RoutePoint> one = Points({{0.0f, 0.0f}});
    struct Case {
        const char* name;
        std::vector<MapTrip> trips;
        std::vector<MapTripPoint> events;
        bool fit;
        std::string script;
    };
    const Case cases[] = {
        {"nothing", {}, {}, false, "SetRoutes([],[],false)"},
        {"trips and marks",
         {{7, a}, {0, one}},
         {{7, 2}, {0, 0}, {7, 0}},
         true,
         "SetRoutes([[7,[37.5,127.25,37.75,127.5,38,127.75]],[0,[0,0]]],[[7,2],[0,0],[7,0]],true)"},
        {"points left out",
         {{3, b}},
         {{3, 1}, {3, 4}, {3, 3}, {3, 2}},
         false,
         "SetRoutes([[3,[-48.125,-11.5,-48.25,-11.75,90,-180],[0,2,4]]],[[3,4],[3,2]],false)"},
        {"a trip without a position",
         {{5, none}, {6, one}},
         {{5, 0}, {6, 0}},
         false,
         "SetRoutes([[6,[0,0]]],[[6,0]],false)"},
        {"an empty trip", {{5, {}}}, {}, true, "SetRoutes([],[],true)"},
        {"a negative id", {{-1, a}}, {}, false, ""},
        {"a repeated id", {{4, a}, {4, one}}, {}, false, ""},
        {"a mark's negative index", {{4, a}}, {{4, -1}}, false, ""},
        {"a mark past its trip's points", {{4, a}}, {{4, 3}}, false, ""},
        {"a mark of no trip given", {{4, a}}, {{5, 0}}, false, ""},
        {"a mark past a trip with points left out", {{3, b}}, {{3, 5}}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapRoutesScript(c.trips, c.events, c.fit), c.script);
    }
    EXPECT_EQ(MapClearRoutesScript(), "ClearRoutes()");

    // A comma-decimal locale changes nothing.
    test::CommaLocale comma;
    const std::vector<MapTrip> trips = {{7, a}};
    EXPECT_EQ(MapRoutesScript(trips, {}, false),
              "SetRoutes([[7,[37.5,127.25,37.75,127.5,38,127.75]]],[],false)");
}

// Whatever the values, the script is the call and numbers: no letter from a value (nan, inf,
// an exponent) and no quote or other character that could end the data.
TEST(MapRoutesScript, OnlyNumbersReachTheScript) {
    const float hostile[] = {kNan,
                             -kNan,
                             kInf,
                             -kInf,
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min(),
                             -0.0f,
                             1e-30f,
                             89.99999f,
                             -179.99998f};
    std::vector<RoutePoint> points;
    for (const float latitude : hostile) {
        for (const float longitude : hostile) {
            points.push_back({latitude, longitude, kNan});
        }
    }
    const std::vector<MapTrip> trips = {{0, points}, {std::numeric_limits<int>::max(), points}};
    const std::vector<MapTripPoint> events = {{0, 0}, {std::numeric_limits<int>::max(), 99}};
    const std::string script = MapRoutesScript(trips, events, true);
    const std::string prefix = "SetRoutes([";
    const std::string suffix = "],true)";
    ASSERT_GT(script.size(), prefix.size() + suffix.size());
    EXPECT_EQ(script.substr(0, prefix.size()), prefix);
    EXPECT_EQ(script.substr(script.size() - suffix.size()), suffix);
    const std::string data =
        script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
    EXPECT_EQ(data.find_first_not_of("0123456789.-,[]"), std::string::npos) << data;
    // Valid are the latitudes from the denormal to 89.99999 (indices 5 to 8 of the table)
    // with every longitude from the denormal on (5 to 9): the rest is left out.
    EXPECT_NE(data.find("],[55,56,57,58,59,65,66,67,68,69,75,76,77,78,79,85,86,87,88,89]]"),
              std::string::npos)
        << data;
}

TEST(MapPageReply, TakesWholeIndicesOnly) {
    struct Case {
        QJsonValue trip;
        QJsonValue point;
        std::optional<MapTripPoint> expected;
    };
    const Case cases[] = {
        {3, 7, MapTripPoint{3, 7}},
        {0, 0, MapTripPoint{0, 0}},
        {2147483647.0, 2147483647.0, MapTripPoint{2147483647, 2147483647}},
        {2147483648.0, 1, std::nullopt},
        {1, -1, std::nullopt},
        {-0.5, 1, std::nullopt},
        {1.5, 1, std::nullopt},
        {1, 1e300, std::nullopt},
        {QStringLiteral("3"), 1, std::nullopt},
        {3, QStringLiteral("1);document.title='x';("), std::nullopt},
        {QJsonValue(QJsonValue::Null), 1, std::nullopt},
        {QJsonValue(QJsonValue::Undefined), 1, std::nullopt},
        {true, 1, std::nullopt},
        {QJsonArray{3}, 1, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 1, std::nullopt},
        {std::numeric_limits<double>::infinity(), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trip.toVariant().toString().toStdString() << ", "
                                        << c.point.toVariant().toString().toStdString());
        EXPECT_EQ(MapTripPointOfClick(c.trip, c.point), c.expected);
    }
}

}  // namespace
}  // namespace kestro
