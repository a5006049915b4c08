/*
 * Builds the overlay's line of text for a frame and blends it, on a dark band, into YUV pictures.
 * ParseRecordingStart supplies the start that OverlayTimeText adds the elapsed seconds to, and
 * OverlayText joins that time with the telemetry parts the user chose. Draw takes the finished
 * line and calls Render when it differs from the last one. Render leaves Y, U and V values already
 * weighted by their alpha in the member vectors, so blending a picture takes only one integer sum
 * per sample.
 */
#include "export/overlay.h"

#include <QFont>
#include <QPainter>

#include <charconv>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
}

namespace kestro {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March here, so a leap day is the last day of its year and needs no
    // case of its own. January and February therefore belong to the year before.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, where C++ would
    // round toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 traced: it lies in March-based year 1969, era 4, year 369 of the era, day 306 of
    // the year, which gives 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections remove the leap days before dividing by 365. Day 146096, the last of an era,
    // gives 146096 - 100 + 4 - 1 = 145999 and so stays in year 399 instead of opening year 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// Takes plain digits only, so a sign or a space fails. On failure `value` may already hold the
// digits read before the wrong one.
bool Digits(const std::string& text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::string Fixed(double value, int decimals) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, end.ptr);
}

// The sign comes from the rounded text: 0.5 gives "+0.50", zero gives "+0.00", and -0.001 keeps
// its minus as "-0.00".
std::string Signed(double value, int decimals) {
    std::string text = Fixed(value, decimals);
    return text[0] == '-' ? text : "+" + text;
}

std::string TwoDigits(int64_t value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

}  // namespace

RecordingStart ParseRecordingStart(const std::string& baseName) {
    RecordingStart start;
    // Fifteen characters hold the date, the underscore and the time; whatever follows them in the
    // name is ignored.
    if (baseName.size() < 15 || baseName[8] != '_') {
        return start;
    }
    if (!Digits(baseName, 0, 4, start.year) || !Digits(baseName, 4, 2, start.month) ||
        !Digits(baseName, 6, 2, start.day) || !Digits(baseName, 9, 2, start.hour) ||
        !Digits(baseName, 11, 2, start.minute) || !Digits(baseName, 13, 2, start.second)) {
        return start;
    }
    // When Digits fails above, some fields are set but known stays false, so callers must go by
    // known alone. Digits yields no negative numbers, so hour, minute and second need only an
    // upper limit.
    start.known = start.month >= 1 && start.month <= 12 && start.day >= 1 && start.day <= 31 &&
                  start.hour < 24 && start.minute < 60 && start.second < 60;
    return start;
}

std::string OverlayTimeText(const RecordingStart& start, int64_t elapsedSec) {
    if (!start.known) {
        // The hours are not wrapped at a day: 360000 s reads "100:00:00".
        return TwoDigits(elapsedSec / 3600) + ":" + TwoDigits(elapsedSec / 60 % 60) + ":" +
               TwoDigits(elapsedSec % 60);
    }
    // Going through a count of seconds carries over midnight, month and year: 20261231_235950 plus
    // 15 s becomes 2027-01-01 00:00:05.
    const int64_t total = DaysFromCivil(start.year, start.month, start.day) * 86400 +
                          start.hour * 3600 + start.minute * 60 + start.second + elapsedSec;
    // Rounds down for times before 1970 too, so that seconds stays within 0..86399: a total of -1
    // gives day -1 and 23:59:59.
    const int64_t days = total >= 0 ? total / 86400 : (total - 86399) / 86400;
    const int64_t seconds = total - days * 86400;
    int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    return std::to_string(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day) + " " +
           TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
           TwoDigits(seconds % 60);
}

std::string OverlayText(const ExportOverlay& items, const RecordingStart& start, int64_t frame,
                        int framesPerSecond, const TelemetryValues& values, bool speedInKmh) {
    std::vector<std::string> parts;
    if (items.time) {
        // Whole seconds only: frame 75 at 30 frames per second is second 2. The text thus stays
        // the same for a second's frames, and Draw can reuse its rendering.
        parts.push_back(OverlayTimeText(start, framesPerSecond > 0 ? frame / framesPerSecond : 0));
    }
    if (items.speed) {
        const char* unit = speedInKmh ? " km/h" : " mph";
        if (values.hasFix && std::isfinite(values.fix.speed_kmh)) {
            // As the viewer shows it: truncated, mph as km/h x 0.62.
            const double speed = speedInKmh ? values.fix.speed_kmh
                                            : static_cast<double>(values.fix.speed_kmh) * 0.62;
            // 55 km/h in mph is 34.1 and is shown as 34.
            parts.push_back(std::to_string(static_cast<long long>(std::trunc(speed))) + unit);
        } else {
            parts.push_back(std::string("--") + unit);
        }
    }
    if (items.gValues) {
        if (!values.hasG) {
            parts.push_back("G --");
        } else if (values.sixAxis) {
            // Six-axis values are shown as signed numbers with two decimals, the others as the raw
            // integers.
            parts.push_back("G " + Signed(values.g[0], 2) + " " + Signed(values.g[1], 2) + " " +
                            Signed(values.g[2], 2));
        } else {
            parts.push_back("G " + std::to_string(values.raw[0]) + " " +
                            std::to_string(values.raw[1]) + " " + std::to_string(values.raw[2]));
        }
    }
    if (items.position) {
        if (values.hasFix && std::isfinite(values.fix.latitude) &&
            std::isfinite(values.fix.longitude)) {
            const float lat = values.fix.latitude;
            const float lon = values.fix.longitude;
            // The letter carries the sign, so the number is printed without it: -33.5 reads
            // "33.50000 S". Zero counts as N and E.
            parts.push_back(Fixed(std::fabs(lat), 5) + (lat < 0 ? " S " : " N ") +
                            Fixed(std::fabs(lon), 5) + (lon < 0 ? " W" : " E"));
        } else {
            parts.push_back("-- N -- E");
        }
    }
    std::string line;
    for (const std::string& part : parts) {
        if (!line.empty()) {
            line += "    ";
        }
        line += part;
    }
    return line;
}

OverlayPainter::OverlayPainter(int width, int height)
    : m_band(OverlayBand(width, height)),
      m_image(m_band.width, m_band.height, QImage::Format_ARGB32_Premultiplied) {
    // One entry per luma sample, and one per 2 x 2 block for chroma, in step with the loops in
    // Render and Draw.
    const size_t luma = static_cast<size_t>(m_band.width) * m_band.height;
    const size_t chroma = static_cast<size_t>(m_band.width / 2) * (m_band.height / 2);
    m_yPre.resize(luma);
    m_alpha.resize(luma);
    m_uPre.resize(chroma);
    m_vPre.resize(chroma);
    m_alphaC.resize(chroma);
}

void OverlayPainter::Render(const std::string& text) {
    m_image.fill(qRgba(0, 0, 0, 150));
    {
        // The painter lives in a block of its own so that it has finished with m_image before the
        // pixels are read below.
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font;
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK KR")});
        font.setPixelSize(std::max(10, m_band.height * 3 / 5));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const int margin = m_band.height / 3;
        painter.drawText(QRect(margin, 0, m_band.width - 2 * margin, m_band.height),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(text));
    }
    // Premultiplied YUV (BT.601, limited range) of every pixel, times 255.
    const int w = m_band.width;
    const int h = m_band.height;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            const double r = qRed(p), g = qGreen(p), b = qBlue(p), a = qAlpha(p);
            const size_t i = static_cast<size_t>(y) * w + x;
            m_alpha[i] = static_cast<uint8_t>(a);
            // The colours are already multiplied by alpha, so the offset 16 must be too. The
            // largest value, opaque white, is 235 * 255 = 59925 and fits 16 bits; the bare band
            // (alpha 150) gives 2400.
            m_yPre[i] = static_cast<uint16_t>(
                std::lround(16 * a + (65.481 * r + 128.553 * g + 24.966 * b)));
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            double u = 0, v = 0, a = 0;
            for (int k = 0; k < 4; ++k) {
                // k walks the 2 x 2 block: k / 2 picks the row and k % 2 the column. The sums are
                // divided by 4 below.
                const QRgb p = reinterpret_cast<const QRgb*>(
                    m_image.constScanLine(2 * y + k / 2))[2 * x + k % 2];
                const double r = qRed(p), g = qGreen(p), b = qBlue(p), al = qAlpha(p);
                u += 128 * al + (-37.797 * r - 74.203 * g + 112.0 * b);
                v += 128 * al + (112.0 * r - 93.786 * g - 18.214 * b);
                a += al;
            }
            const size_t i = static_cast<size_t>(y) * (w / 2) + x;
            // Grey pixels leave only the offset, since the colour factors add up to zero: the bare
            // band gives 128 * 150 = 19200.
            m_uPre[i] = static_cast<uint16_t>(std::clamp(std::lround(u / 4), 0L, 65535L));
            m_vPre[i] = static_cast<uint16_t>(std::clamp(std::lround(v / 4), 0L, 65535L));
            m_alphaC[i] = static_cast<uint8_t>(std::lround(a / 4));
        }
    }
    m_text = text;
    m_rendered = true;
    ++m_renders;
}

// Changes the frame's planes in place, so the caller must pass a frame whose buffers it may write
// to.
void OverlayPainter::Draw(const std::string& text, AVFrame* frame) {
    if (m_band.empty()) {
        return;
    }
    // m_rendered covers the first call, when m_text does not yet stand for a rendered line.
    if (!m_rendered || text != m_text) {
        Render(text);
    }
    const int w = m_band.width;
    const int h = m_band.height;
    for (int y = 0; y < h; ++y) {
        uint8_t* row =
            frame->data[0] + static_cast<ptrdiff_t>(m_band.y + y) * frame->linesize[0] + m_band.x;
        const uint16_t* pre = m_yPre.data() + static_cast<size_t>(y) * w;
        const uint8_t* alpha = m_alpha.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            // Adding 127 rounds to the nearest value. The bare band over luma 200 gives (2400 +
            // 105 * 200 + 127) / 255 = 92. The weights add up to 255, so the result fits a byte
            // without a clamp.
            row[x] = static_cast<uint8_t>((pre[x] + (255 - alpha[x]) * row[x] + 127) / 255);
        }
    }
    const int cw = w / 2;
    for (int plane = 1; plane <= 2; ++plane) {
        const std::vector<uint16_t>& pres = plane == 1 ? m_uPre : m_vPre;
        for (int y = 0; y < h / 2; ++y) {
            uint8_t* row = frame->data[plane] +
                           static_cast<ptrdiff_t>(m_band.y / 2 + y) * frame->linesize[plane] +
                           m_band.x / 2;
            const uint16_t* pre = pres.data() + static_cast<size_t>(y) * cw;
            const uint8_t* alpha = m_alphaC.data() + static_cast<size_t>(y) * cw;
            for (int x = 0; x < cw; ++x) {
                const int value = (pre[x] + (255 - alpha[x]) * row[x] + 127) / 255;
                // Averaged alphas and colours were rounded separately, so the sum is held to a
                // byte here.
                row[x] = static_cast<uint8_t>(std::clamp(value, 0, 255));
            }
        }
    }
}

}  // namespace kestro
