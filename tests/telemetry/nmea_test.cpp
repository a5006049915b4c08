// RMC sentences to fixes: every rule of the field walk and of the field conversions, checked
// to the bit of each single-precision value, in the C locale and in a comma-decimal locale.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "telemetry/nmea.h"
#include "tests/telemetry/comma_locale.h"

namespace kestro {
namespace {

// Arguments follow the order of the RMC fields, status to course, so a table row reads like its
// sentence. Speed is already in km/h here although the sentence gives knots: 022.4 becomes 22.4 x
// 1.852 = 41.4848.
PositionFix Fix(char status, float latitude, char latHemisphere, float longitude,
                char lonHemisphere, float speed, float course) {
    // Every field compared by ExpectSameFix is assigned below, so an expected fix does not depend
    // on how a new PositionFix starts out.
    PositionFix fix;
    fix.status = status;
    fix.latitude = latitude;
    fix.lat_hemisphere = latHemisphere;
    fix.longitude = longitude;
    fix.lon_hemisphere = lonHemisphere;
    fix.speed_kmh = speed;
    fix.course = course;
    return fix;
}

// A fix no parser would produce: shows whether a sentence touched it at all.
PositionFix Sentinel() {
    // No value is zero and no row expects '#', so even a parser that only cleared the fix would be
    // noticed. The numbers have exact binary forms, which suits the comparison by bits.
    return Fix('#', 1.25f, '#', 2.5f, '#', 3.75f, 5.0f);
}

// Floats are compared by their bits because == treats 0.0f and -0.0f as equal, while several rows
// expect exactly -0.0f. It also leaves no tolerance: a result one rounding step away fails. The
// decimal values are printed beside the bits to make a failure readable.
void ExpectSameFix(const PositionFix& actual, const PositionFix& expected) {
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(std::bit_cast<uint32_t>(actual.latitude), std::bit_cast<uint32_t>(expected.latitude))
        << actual.latitude << " vs " << expected.latitude;
    EXPECT_EQ(actual.lat_hemisphere, expected.lat_hemisphere);
    EXPECT_EQ(std::bit_cast<uint32_t>(actual.longitude),
              std::bit_cast<uint32_t>(expected.longitude))
        << actual.longitude << " vs " << expected.longitude;
    EXPECT_EQ(actual.lon_hemisphere, expected.lon_hemisphere);
    EXPECT_EQ(std::bit_cast<uint32_t>(actual.speed_kmh),
              std::bit_cast<uint32_t>(expected.speed_kmh))
        << actual.speed_kmh << " vs " << expected.speed_kmh;
    EXPECT_EQ(std::bit_cast<uint32_t>(actual.course), std::bit_cast<uint32_t>(expected.course))
        << actual.course << " vs " << expected.course;
}

// One row of the sentence table. When untouched is true, CheckRmcTable compares with the sentinel
// and ignores expected, so those rows leave it as {}.
struct RmcCase {
    const char* name;
    std::string sentence;
    bool untouched;  // the sentence is not accepted: the fix must keep every field
    PositionFix expected;
};

// Padding that puts a field on either side of the 127-character limit. 125 spaces and "12" make
// 127 characters, so 12 minutes are read: 12 / 60 = 0.2 degrees. 126 spaces and "12" make 128, the
// "2" is cut off, and 1 / 60 remains.
const std::string kSpaces125(125, ' ');
const std::string kSpaces126(126, ' ');

// Built anew on each call. The strtod used for one expected value runs in the locale then in
// force, which is harmless because its text is digits only, with no decimal sign to interpret.
std::vector<RmcCase> RmcCases() {
    // 4807.038 is 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173. 01131.000 is 11 + 31 /
    // 60 = 11.51667. The literals are the nearest results in single precision.
    const PositionFix munich = Fix('A', 48.1172981f, 'N', 11.5166664f, 'E', 41.4848022f, 84.4f);
    // In the expected fixes '0' and 0 differ for the character fields: an empty field that was
    // handed on reads as '0', while a field never reached keeps the 0 of the new fix. A field
    // counts only once a comma follows it, so "$GPRMC,1,,4807.038,N" sets the latitude but not the
    // hemisphere.
    return {
        {"reference sentence",
         "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", false, munich},
        {"GN talker like GP",
         "$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", false, munich},
        {"south and west negate",
         "$GPRMC,123519,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W*6A", false,
         Fix('A', -48.1172981f, 'S', -11.5166664f, 'W', 41.4848022f, 84.4f)},
        {"lower-case s and w keep the sign",
         "$GPRMC,123519,A,4807.038,s,01131.000,w,022.4,084.4,230394,003.1,W*6A", false,
         Fix('A', 48.1172981f, 's', 11.5166664f, 'w', 41.4848022f, 84.4f)},
        {"hemisphere must be exactly S",
         "$GPRMC,123519,A,4807.038,SS,01131.000,WE,022.4,084.4,230394,003.1,W*6A", false,
         Fix('A', 48.1172981f, 'S', 11.5166664f, 'W', 41.4848022f, 84.4f)},
        {"home coordinates", "$GPRMC,120000.00,A,3726.382,N,12710.416,E,0.0,82.7,301126,,,A*68",
         false, Fix('A', 37.4397011f, 'N', 127.173599f, 'E', 0.0f, 82.7f)},
        {"other sentence",
         "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
         true,
         {}},
        {"identifier alone (6 characters)", "$GPRMC", true, {}},
        {"lower-case identifier",
         "$gprmc,123519,A,4807.038,N,01131.000,E,022.4,084.4,,,*6A",
         true,
         {}},
        {"empty text", "", true, {}},
        {"seven characters: only the identifier field", "$GPRMC,", false, Fix(0, 0, 0, 0, 0, 0, 0)},
        {"seventh character not examined", "$GPRMCX,1,A,4807.038,N,01131.000,E,022.4,084.4,,",
         false, munich},
        {"no fix", "$GPRMC,,V,,,,,,,,,,N*53", false, Fix('V', 0, '0', 0, '0', 0, 0)},
        {"empty status, last field not handed on", "$GPRMC,1,,4807.038,N", false,
         Fix('0', 48.1172981f, 0, 0, 0, 0, 0)},
        {"sentence ending right after the speed", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4",
         false, Fix('A', 48.1172981f, 'N', 11.5166664f, 'E', 0, 0)},
        {"south with an empty latitude gives minus zero", "$GPRMC,1,A,,S,,W,,,", false,
         Fix('A', -0.0f, 'S', -0.0f, 'W', 0, 0)},
        {"numbers: white space, plus sign, trailing text",
         "$GPRMC,1,A, 4807.038xyz,N,\t+01131.000,E,+022.4kn,84.4deg,,", false, munich},
        {"not a number reads as zero", "$GPRMC,1,A,north,N,east,E,fast,ahead,,", false,
         Fix('A', 0, 'N', 0, 'E', 0, 0)},
        {"field of 127 characters is kept whole", "$GPRMC,1,A," + kSpaces125 + "12,S,,,,,", false,
         Fix('A', -0.2f, 'S', 0, '0', 0, 0)},
        {"field of 128 characters is cut to 127", "$GPRMC,1,A," + kSpaces126 + "12,S,,,,,", false,
         Fix('A', -(1.0f / 60), 'S', 0, '0', 0, 0)},
        {"field of 1000 characters: cut, later fields intact",
         "$GPRMC,1,A," + std::string(1000, '7') + ",N,01131.000,E,022.4,084.4,,", false,
         Fix('A', DegreesFromNmea(std::strtod(std::string(127, '7').c_str(), nullptr)), 'N',
             11.5166664f, 'E', 41.4848022f, 84.4f)},
        {"identifier of 300 characters", "$GPRMC" + std::string(300, 'X') + ",1,A,4807.038,N,,,,,",
         false, Fix('A', 48.1172981f, 'N', 0, '0', 0, 0)},
    };
}

// The whole table, in whatever locale is in force.
void CheckRmcTable() {
    // Each row gets its own fix, so nothing carries over from one sentence to the next.
    for (const RmcCase& c : RmcCases()) {
        SCOPED_TRACE(c.name);
        // Rejected sentences start from the sentinel so that any write shows. Accepted ones start
        // from a zeroed fix, so that fields the sentence never reaches compare equal to zero.
        PositionFix fix = c.untouched ? Sentinel() : PositionFix{};
        // The result is 0 for accepted and rejected sentences alike, so only the fix tells them
        // apart.
        EXPECT_EQ(ParseRmcSentence(c.sentence.c_str(), fix), 0);
        ExpectSameFix(fix, c.untouched ? Sentinel() : c.expected);
    }
}

// Sets no locale itself; a C++ program starts in the "C" locale, where the decimal sign is a
// point.
TEST(NmeaParser, RmcTable) {
    CheckRmcTable();
}

TEST(NmeaParser, RmcTableInCommaDecimalLocale) {
    test::CommaLocale locale;
    // A machine without such a locale fails here instead of passing a test that would have checked
    // nothing new.
    ASSERT_TRUE(locale.active()) << "no comma-decimal locale (de_DE.UTF-8 or fr_FR.UTF-8) could "
                                    "be set; the 'locales' package provides their sources";
    // The std::string makes this a comparison of contents; two char pointers would be compared by
    // address.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    // The C library itself now reads "4807.038" only up to the point.
    ASSERT_EQ(std::strtod("4807.038", nullptr), 4807.0);
    // The same expected values must hold. A parser relying on the locale would read 4807 and give
    // 48 + 7 / 60 = 48.11667 in place of 48.1173.
    CheckRmcTable();
}

TEST(NmeaParser, NullTextLeavesFixUntouched) {
    // Starting from the sentinel matters because null also returns 0: only the unchanged fields
    // show that nothing was written.
    PositionFix fix = Sentinel();
    EXPECT_EQ(ParseRmcSentence(nullptr, fix), 0);
    ExpectSameFix(fix, Sentinel());
}

// Calls the field conversion directly, without the sentence walk, so a failure here points to the
// conversion and not to the splitting.
TEST(NmeaParser, FieldsAppliedOneByOne) {
    struct FieldCase {
        // Position in the sentence, the identifier being 0: 2 is the status, 3 to 6 the
        // coordinates and hemispheres, 7 the speed, 8 the course.
        int index;
        const char* text;
        PositionFix expected;  // applied to a zeroed fix
    };
    // A hemisphere negates the coordinate already stored, so it must come after it; on a zeroed
    // fix "S" yields -0.0f. Status keeps the first character only, hence 'V' from "Void". Indexes
    // without a meaning, including -1 and 1'000'000, must leave the fix as it was.
    const FieldCase cases[] = {
        {0, "$GPRMC", {}},
        {1, "123519", {}},
        {2, "A", Fix('A', 0, 0, 0, 0, 0, 0)},
        {2, "Void", Fix('V', 0, 0, 0, 0, 0, 0)},
        {3, "4807.038", Fix(0, 48.1172981f, 0, 0, 0, 0, 0)},
        {4, "S", Fix(0, -0.0f, 'S', 0, 0, 0, 0)},
        {5, "01131.000", Fix(0, 0, 0, 11.5166664f, 0, 0, 0)},
        {6, "W", Fix(0, 0, 0, -0.0f, 'W', 0, 0)},
        {7, "022.4", Fix(0, 0, 0, 0, 0, 41.4848022f, 0)},
        {8, "084.4", Fix(0, 0, 0, 0, 0, 0, 84.4f)},
        {9, "230394", {}},
        {10, "003.1", {}},
        {-1, "A", {}},
        {1'000'000, "A", {}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.index << " '" << c.text << "'");
        // A new fix per case: a coordinate left from an earlier row would change what "S" or "W"
        // negates.
        PositionFix fix;
        EXPECT_EQ(ApplyRmcField(c.index, c.text, fix), 0);
        ExpectSameFix(fix, c.expected);
    }
}

// The number reader against the C library's own strtod in the "C" locale.
const char* const kNumberTexts[] = {"4807.038",
                                    "01131.000",
                                    "022.4",
                                    "  12.5",
                                    "\t\n\v\f\r7",
                                    "+3",
                                    "-0",
                                    "-12.75e1",
                                    ".5",
                                    "5.",
                                    "1e",
                                    "1e+",
                                    "1e-2x",
                                    "abc",
                                    "",
                                    "+",
                                    "-",
                                    "+-1",
                                    "--1",
                                    "-+1",
                                    " - 1",
                                    "1,5",
                                    "0x1A",
                                    "0X1a.8p1",
                                    "0x",
                                    "0xg",
                                    "0x-1",
                                    "-0x10",
                                    "inf",
                                    "-Infinity",
                                    "nan",
                                    "1e400",
                                    "-1e400",
                                    "1e-400",
                                    "0.0000000001e-320",
                                    "9e999",
                                    "-abc",
                                    "-0x-1",
                                    "-0xz",
                                    "123456789012345678901234567890",
                                    "0.000000000000000000000000000001",
                                    "1e-320",
                                    "4.9e-324",
                                    "2.4e-324",
                                    "1.7976931348623157e308",
                                    "1.7976931348623159e308"};

TEST(NmeaParser, NumbersReadLikeStrtodInCLocale) {
    // strtod follows LC_NUMERIC, so the reference values are right only with a point as decimal
    // sign; in a comma locale it would stop at the point.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    // About 1e400, beyond the largest double (about 1.8e308), so overflow is reached by digits
    // alone, without an exponent.
    const std::string longInteger(400, '9');
    // This is 1e-401, far below the smallest double above zero (about 4.9e-324): underflow without
    // an exponent.
    const std::string longFraction = "0." + std::string(400, '0') + "1";
    std::vector<std::string> texts(std::begin(kNumberTexts), std::end(kNumberTexts));
    texts.push_back(longInteger);
    texts.push_back(longFraction);
    // The hexadecimal form has a binary exponent of its own, so its overflow and underflow are
    // tried separately.
    texts.push_back("0x1p99999");
    texts.push_back("0x1p-99999");
    for (const std::string& text : texts) {
        SCOPED_TRACE("'" + text + "'");
        const double expected = std::strtod(text.c_str(), nullptr);
        const double actual = ReadNmeaNumber(text.c_str());
        // A NaN equals nothing, itself included, and has many bit patterns, so only being NaN is
        // required.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual));
        } else {
            // All 64 bits must agree, which tells -0 from 0 and catches an error in the last
            // place.
            EXPECT_EQ(std::bit_cast<uint64_t>(actual), std::bit_cast<uint64_t>(expected))
                << actual << " vs " << expected;
        }
    }
}

TEST(NmeaParser, DegreesAndMinutesInSinglePrecision) {
    struct DegreeCase {
        double value;
        float expected;
    };
    // The literals pin down the rounding of intermediate steps as well. For 59.999, dividing in
    // double and rounding once gives 0.99998331f; rounding the minutes to single precision before
    // the division gives the expected 0.99998337f. Doing the arithmetic in double would therefore
    // break this row.
    const DegreeCase cases[] = {
        {4807.038, 48.1172981f},  {1131.0, 11.5166664f}, {3726.382, 37.4397011f},
        {12710.416, 127.173599f}, {0.0, 0.0f},           {59.999, 0.99998337f},
        {9000.0, 90.0f},          {18000.0, 180.0f},
    };
    for (const DegreeCase& c : cases) {
        SCOPED_TRACE(c.value);
        // No tolerance is allowed, since neighbouring floats near 1 differ by only about 6e-8.
        EXPECT_EQ(std::bit_cast<uint32_t>(DegreesFromNmea(c.value)),
                  std::bit_cast<uint32_t>(c.expected))
            << DegreesFromNmea(c.value);
    }
}

}  // namespace
}  // namespace kestro
