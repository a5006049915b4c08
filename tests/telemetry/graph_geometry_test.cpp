// Where the graph puts its points and how the labels and script arguments are written,
// against the window sizes and frame rates of the display and the C library's printf.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "telemetry/graph_geometry.h"
#include "telemetry/number_format.h"
#include "tests/telemetry/comma_locale.h"

namespace kestro {
namespace {

// Pins the arithmetic that turns samples into graph pixels and numbers into text, using tables of
// inputs with hand-written results. The geometry cases go from window width and frame rate to a
// plot width, then from sample index to x and from value to y, with stored axis words decoded
// separately. The format cases compare against printf where the locale allows it and against fixed
// strings everywhere. Because the C locale is process-wide state, each of the two tests sharing
// CheckFormats sets its locale before calling it.
TEST(GraphGeometry, HorizontalPositions) {
    struct Case {
        const char* name;
        int width;
        int frameRate;
        int seconds;  // D
        int gIndex;
        int gX;
        int gpsIndex;
        int gpsX;
    };
    // With a plot width of 784, sample 300 of 600 lands at 125 + 300 * 784 / 600 = 517. GPS fix 1
    // of 60 gives 125 + 13.07, cut to 138. A 600-pixel window is 680 narrower, so the plot shrinks
    // to 104 and the midpoint to 177. Indices past the span keep going right, up to a limit of 1
    // << 20; 5,000,000 * 784 would not fit in a 32-bit int.
    const Case cases[] = {
        {"1280 at 30, D 60", 1280, 30, 60, 300, 517, 30, 517},
        {"1280 at 25, D 60", 1280, 25, 60, 300, 585, 30, 585},
        {"no frame rate spans like 30", 1280, 0, 60, 300, 517, 30, 517},
        {"24 frames span like 30", 1280, 24, 60, 300, 517, 30, 517},
        {"first sample at the origin", 1280, 30, 60, 0, 125, 0, 125},
        {"last sample inside the panel", 1280, 30, 60, 600, 909, 60, 909},
        {"truncated, not rounded", 1280, 30, 60, 1, 126, 1, 138},
        {"D 1", 1280, 30, 1, 11, 987, 2, 1693},
        {"narrow window", 600, 30, 60, 300, 177, 30, 177},
        {"huge index does not overflow", 1280, 30, 60, 2'000'000, 1 << 20, 5'000'000, 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int plotWidth = PlotWidth(c.width, c.frameRate);
        // The span is ten g samples per second against one GPS fix per second, so g index 300 and
        // GPS index 30 must share an x.
        EXPECT_EQ(GSampleX(c.gIndex, plotWidth, 10 * c.seconds, kGraphLeft), c.gX);
        EXPECT_EQ(GpsX(c.gpsIndex, plotWidth, c.seconds, kGraphLeft), c.gpsX);
    }
    EXPECT_EQ(PlotWidth(1280, 30), 784);
    EXPECT_EQ(PlotWidth(1280, 25), 920);
    EXPECT_EQ(GSampleX(5, 784, 0, kGraphLeft), kGraphLeft);  // no division by zero
}

TEST(GraphGeometry, VerticalPositions) {
    struct GCase {
        float value;
        int y0;
        int y;
    };
    // The expected y is y0 - 15 * g - 0.5 with the fraction dropped: 1.0 gives 604.5 and so 604,
    // -0.05 gives 620.25 and so 620. Larger values sit higher, so positive infinity ends at the
    // negative limit.
    const GCase gCases[] = {
        {1.0f, 620, 604},
        {-1.0f, 620, 634},
        {0.0f, 620, 619},
        {2.0f, 620, 589},
        {-2.0f, 620, 649},
        {0.05f, 620, 618},
        {-1.2f, 620, 637},
        {0.5f, 620, 612},
        {-0.05f, 620, 620},
        // truncation toward zero: -10 - 0.5 = -10.5 gives -10, not -11
        {0.0f, -10, -10},
        {std::numeric_limits<float>::infinity(), 620, -(1 << 20)},
    };
    for (const GCase& c : gCases) {
        SCOPED_TRACE(testing::Message() << "g " << c.value << " y0 " << c.y0);
        EXPECT_EQ(GValueY(c.value, c.y0), c.y);
    }
    struct SpeedCase {
        int speed;
        int y;
    };
    // A speed of 100 rises 29 pixels: 0 is at 649, 100 at 620, 200 at 591. A negative speed is
    // drawn below the zero position instead of being held there.
    const SpeedCase speedCases[] = {{41, 637},  {25, 641},  {0, 649},
                                    {100, 620}, {200, 591}, {-10, 651}};
    for (const SpeedCase& c : speedCases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(SpeedY(c.speed, 620), c.y);
    }
}

TEST(GraphGeometry, StoredAxisValues) {
    struct Case {
        const char* name;
        uint32_t bits;
        float g;
    };
    const auto floatBits = [](float f) { return std::bit_cast<uint32_t>(f); };
    const auto countBits = [](int32_t n) { return std::bit_cast<uint32_t>(n); };
    // One 32-bit word holds either a float or a signed count in 1/64 steps, so 14 decodes to
    // 0.21875. Counts from -(1 << 23) to (1 << 23) - 1 share their bit patterns only with
    // subnormals, negative infinity and negative NaNs, which is why ordinary floats such as 1e-30
    // and -0.0 must come back unchanged.
    const Case cases[] = {
        {"6-axis 1.0", floatBits(1.0f), 1.0f},
        {"6-axis -1.2", floatBits(-1.2f), -1.2f},
        {"6-axis 0.05", floatBits(0.05f), 0.05f},
        {"6-axis -0.0", floatBits(-0.0f), -0.0f},
        {"6-axis 1e-30", floatBits(1e-30f), 1e-30f},
        {"3-axis 0", countBits(0), 0.0f},
        {"3-axis 64", countBits(64), 1.0f},
        {"3-axis -64", countBits(-64), -1.0f},
        {"3-axis 14", countBits(14), 0.21875f},
        {"3-axis -1", countBits(-1), -1.0f / 64},
        {"3-axis 127", countBits(127), 127.0f / 64},
        {"3-axis largest", countBits((1 << 23) - 1), static_cast<float>((1 << 23) - 1) / 64},
        {"3-axis smallest", countBits(-(1 << 23)), static_cast<float>(-(1 << 23)) / 64},
        {"positive NaN", 0x7FC00000u, 0.0f},
        {"infinity", floatBits(std::numeric_limits<float>::infinity()),
         std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing bits tells -0.0 from 0.0, which == on floats would treat as equal.
        EXPECT_EQ(std::bit_cast<uint32_t>(GValueFromStored(c.bits)), std::bit_cast<uint32_t>(c.g))
            << GValueFromStored(c.bits);
    }
}

// The label and script texts against printf in the C locale, then in a comma locale.
void CheckFormats(bool againstPrintf) {
    // Includes awkward roundings: 0.125f is an exact tie at two decimals, 1.005f is stored
    // slightly below 1.005, and -0.004f rounds to zero but keeps its minus sign.
    const float gValues[] = {0.05f,      -1.2f,   0.0f,     -0.0f,  2.345f, 1.005f,
                             12345.678f, -0.004f, 0.21875f, 0.125f, 99.999f};
    for (float value : gValues) {
        SCOPED_TRACE(value);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%+01.2f", value);
        // In a comma locale snprintf itself writes a comma, so its output is no reference there
        // and only the fixed strings below are checked.
        if (againstPrintf) {
            EXPECT_EQ(FormatGValue(value), expected);
        }
    }
    const float coordinates[] = {37.4397011f, 127.173599f, -48.1172981f, -11.5166664f, 0.0f,
                                 -0.0f,       90.0f,       -180.0f,      1e-7f,        179.9999f};
    for (float value : coordinates) {
        SCOPED_TRACE(value);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%f", value);
        if (againstPrintf) {
            EXPECT_EQ(FormatCoordinate(value), expected);
        }
    }
    EXPECT_EQ(FormatGValue(0.05f), "+0.05");
    EXPECT_EQ(FormatGValue(-1.2f), "-1.20");
    EXPECT_EQ(FormatGValue(0.0f), "+0.00");
    EXPECT_EQ(FormatGValue(std::numeric_limits<float>::infinity()), "+inf");
    EXPECT_EQ(FormatCoordinate(37.4397011f), "37.439701");
    EXPECT_EQ(FormatCoordinate(127.1735992f), "127.173599");
    EXPECT_EQ(FormatCoordinate(-48.1172981f), "-48.117298");
}

TEST(NumberFormat, LabelsAndScriptArgumentsLikePrintf) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    CheckFormats(true);
}

TEST(NumberFormat, LabelsAndScriptArgumentsInCommaLocale) {
    test::CommaLocale locale;
    ASSERT_TRUE(locale.active()) << "no comma-decimal locale could be set";
    char withComma[32];
    std::snprintf(withComma, sizeof withComma, "%f", 1.5);
    // Without this check, a locale that left the decimal point alone would let CheckFormats pass
    // while proving nothing.
    ASSERT_EQ(std::string(withComma), "1,500000");  // printf itself follows the locale
    CheckFormats(false);
}

TEST(NumberFormat, ElapsedTimeAndWholeNumbers) {
    struct Case {
        int frame;
        int frameRate;
        const char* text;
    };
    // Only whole seconds count, so 89 frames at 30 is 00:02. Minutes never roll into hours: 216000
    // / 30 = 7200 s is 120:00. A rate of zero or less gives 00:00, and -30 frames is -1 s, written
    // as 0 minutes and -1.
    const Case cases[] = {{90, 30, "00:03"}, {1800, 30, "01:00"}, {0, 30, "00:00"},
                          {89, 30, "00:02"}, {1525, 25, "01:01"}, {216000, 30, "120:00"},
                          {100, 0, "00:00"}, {100, -5, "00:00"},  {INT_MAX, 1, "35791394:07"},
                          {-30, 30, "00:-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame << " at " << c.frameRate);
        EXPECT_EQ(FormatElapsed(c.frame, c.frameRate), c.text);
    }
    for (int value : {0, 7, 41, -5, INT_MAX, INT_MIN}) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d", value);
        EXPECT_EQ(FormatWhole(value), expected);
        // The sign counts towards the width of two, so -5 stays "-5" and only 0 and 7 gain a
        // leading zero.
        std::snprintf(expected, sizeof expected, "%02d", value);
        EXPECT_EQ(FormatTwoDigits(value), expected);
    }
}

TEST(NumberFormat, TruncationIsDefinedEverywhere) {
    struct Case {
        double value;
        int32_t expected;
    };
    // Converting an out-of-range double or a NaN to int is undefined in C++, so the function must
    // settle these itself: too large or too small stops at the int32_t limits and NaN becomes 0.
    // Fractions drop toward zero, so -2.7 gives -2, not -3.
    const Case cases[] = {{41.4848, 41},
                          {25.72, 25},
                          {-2.7, -2},
                          {0.99, 0},
                          {1e10, INT32_MAX},
                          {-1e10, INT32_MIN},
                          {std::numeric_limits<double>::infinity(), INT32_MAX},
                          {std::nan(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TruncateToInt(c.value), c.expected);
    }
}

}  // namespace
}  // namespace kestro
