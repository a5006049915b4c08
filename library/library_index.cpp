/*
 * Holds the plain helpers around the library index: names for recording kinds, tokens that tell
 * import runs apart, civil-time conversions, distances on a sphere and quoting for text search. A
 * claim token is built by one function and taken apart by another, so its field order must stay
 * the same in both. The date helpers all go through one checked conversion from year, month and
 * day to seconds. Apart from an atomic run counter there is no shared state, and results otherwise
 * depend on the arguments, the clock, the time zone, the host name and the running processes.
 */
#include "library/library_index.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kestro {

namespace {

constexpr double kEarthRadiusKm = 6371.0088;
constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees) {
    return degrees * kPi / 180.0;
}

std::string HostName() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the string even if
    // the name is cut short.
    if (gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

}  // namespace

const char* LibraryKindName(LibraryKind kind) {
    switch (kind) {
        case LibraryKind::Event:
            return "event";
        case LibraryKind::Drive:
            return "drive";
        case LibraryKind::Park:
            return "park";
    }
    // Reached only by a value outside the enum, for instance one cast from a stored number.
    return "drive";
}

std::optional<LibraryKind> ParseLibraryKind(std::string_view text) {
    if (text == "event") {
        return LibraryKind::Event;
    }
    if (text == "drive") {
        return LibraryKind::Drive;
    }
    if (text == "park") {
        return LibraryKind::Park;
    }
    return std::nullopt;
}

ClaimOwner ThisProcessClaimOwner() {
    // Each call is a run of its own: two imports of one process at once must not take each
    // other's claims for their own.
    static std::atomic<int64_t> runs{0};
    ClaimOwner owner;
    owner.startUnixSec = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // The counter is raised before it is read, so the first run of a process ends in ":1", as in
    // "pc:812:1700000000:1".
    owner.token = HostName() + ":" + std::to_string(getpid()) + ":" +
                  std::to_string(owner.startUnixSec) + ":" + std::to_string(++runs);
    return owner;
}

bool ClaimOwnerIsGone(const std::string& token) {
    // "host:pid:start:run". The host name holds no colon; the last three fields are numbers.
    size_t end = token.size();
    size_t fields[3] = {};
    // Colons are found from the right: "pc:812:1700000000:3" gives fields 17, 6 and 2, so the host
    // is the first 2 characters and the pid starts at 3. A token with fewer than three colons
    // counts as not gone.
    for (size_t& field : fields) {
        // With `end` at 0, `end - 1` would wrap round and search the whole token again.
        const size_t colon = end == 0 ? std::string::npos : token.rfind(':', end - 1);
        if (colon == std::string::npos) {
            return false;
        }
        field = colon;
        end = colon;
    }
    const size_t pidStart = fields[2] + 1;
    if (token.substr(0, fields[2]) != HostName()) {
        return false;  // another machine's importer: only its claim's age tells
    }
    const long pid = std::strtol(token.c_str() + pidStart, nullptr, 10);
    if (pid <= 0) {
        return false;
    }
    if (pid == getpid()) {
        return false;  // this process runs: whether the run that claimed does, its age tells
    }
    // Signal 0 delivers nothing and only tests for the process. A failure such as EPERM means it
    // exists under another user, so only ESRCH counts as gone.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::optional<int64_t> CivilDaySec(int year, int month, int day) {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // Rejects days the calendar lacks, such as 29 February 2023.
    if (!date.ok()) {
        return std::nullopt;
    }
    return static_cast<int64_t>(sys_days(date).time_since_epoch().count()) * 86400;
}

std::optional<int64_t> ParseCivilDate(std::string_view text) {
    // The fixed length also bounds the digits, so the sums below cannot overflow.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int parts[3] = {};
    const std::string_view fields[3] = {text.substr(0, 4), text.substr(5, 2), text.substr(8, 2)};
    for (int i = 0; i < 3; ++i) {
        for (char c : fields[i]) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    return CivilDaySec(parts[0], parts[1], parts[2]);
}

std::string DayFolderOf(int64_t civilSec) {
    using namespace std::chrono;
    // Rounds down before 1970 too: -1 gives day -1 (1969/12/31), where plain division would give
    // day 0.
    const int64_t days = civilSec >= 0 ? civilSec / 86400 : -((-civilSec + 86399) / 86400);
    const year_month_day date{sys_days(std::chrono::days(days))};
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02u/%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

int64_t CivilSecOfUnix(int64_t unixSec) {
    const time_t t = static_cast<time_t>(unixSec);
    tm local{};
    if (localtime_r(&t, &local) == nullptr) {
        return unixSec;
    }
    const std::optional<int64_t> day =
        CivilDaySec(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // The local clock reading is counted as if it had no zone: Unix time 0 at UTC+2 gives 7200.
    // When clocks go back, two different Unix times can give the same result.
    return day.value_or(0) + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

double DistanceKm(double lat1, double lon1, double lat2, double lon2) {
    const double dLat = Radians(lat2 - lat1);
    const double dLon = Radians(lon2 - lon1);
    const double a =
        std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(Radians(lat1)) * std::cos(Radians(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Haversine formula. Rounding can push the root just above 1 for opposite points, where asin
    // would return NaN.
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

double DistanceToBoxKm(const GeoBox& box, double lat, double lon) {
    // Clamping leaves a point inside the box unchanged, hence distance 0. Each minimum must not
    // exceed its maximum, or std::clamp is undefined.
    const double nearestLat = std::clamp(lat, box.minLat, box.maxLat);
    const double nearestLon = std::clamp(lon, box.minLon, box.maxLon);
    return DistanceKm(lat, lon, nearestLat, nearestLon);
}

GeoBox BoxAround(double lat, double lon, double radiusKm) {
    // One degree of latitude is ~111.2 km everywhere; a degree of longitude shrinks with the
    // cosine of the latitude. A little margin keeps the bound outside the circle.
    const double latDelta = radiusKm / 111.0 * 1.01;
    // Uses the box edge farther from the equator, where a degree of longitude is shortest. For 10
    // km at latitude 60, latDelta is about 0.091 and lonDelta about 0.182. The cap at 89 keeps the
    // cosine above zero.
    const double cosLat = std::cos(Radians(std::min(89.0, std::fabs(lat) + latDelta)));
    const double lonDelta = std::min(180.0, radiusKm / (111.0 * std::max(cosLat, 1e-6)) * 1.01);
    return {lat - latDelta, lat + latDelta, lon - lonDelta, lon + lonDelta};
}

// Turns the words fog a"b into "fog"* "a""b"*, joined by single spaces whatever whitespace was
// typed.
std::string QuotedSearchText(std::string_view userText) {
    std::string out;
    size_t i = 0;
    while (i < userText.size()) {
        // The cast matters because isspace is undefined for negative char values, which UTF-8
        // bytes can be.
        while (i < userText.size() && std::isspace(static_cast<unsigned char>(userText[i]))) {
            ++i;
        }
        const size_t start = i;
        while (i < userText.size() && !std::isspace(static_cast<unsigned char>(userText[i]))) {
            ++i;
        }
        // Only trailing whitespace was left; the outer loop then ends without adding an empty
        // quoted word.
        if (i == start) {
            continue;
        }
        // A word in double quotes is a plain string to the search, whatever it holds; a
        // quote inside is doubled. The '*' after it matches words starting with it.
        if (!out.empty()) {
            out += ' ';
        }
        out += '"';
        for (char c : userText.substr(start, i - start)) {
            if (c == '"') {
                out += '"';
            }
            out += c;
        }
        out += "\"*";
    }
    return out;
}

}  // namespace kestro
