// The overlay of composite pictures: one line of text (date and time, speed, G values,
// position) on a translucent dark band along the bottom edge, drawn by Qt's text renderer
// (QPainter on a QImage) and blended into the YUV 4:2:0 picture. The line is rendered again
// only when its text changes (about once a second for time and speed); blending the band
// into a picture touches the band's pixels only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "export/composite_layout.h"
#include "export/export_internal.h"
#include "export/export_request.h"

struct AVFrame;

namespace kestro {

// The camera's start time, taken from a recording name "YYYYMMDD_HHMMSS...".
struct RecordingStart {
    bool known = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
RecordingStart ParseRecordingStart(const std::string& baseName);

// "2026-11-30 12:00:48" for a known start plus `elapsedSec` (whole seconds), else the
// elapsed time "00:00:12".
std::string OverlayTimeText(const RecordingStart& start, int64_t elapsedSec);

// The overlay line for frame `frame` at `framesPerSecond` with the values in force then.
// Numbers never depend on the process's locale. Speed: whole km/h, or mph as the viewer
// shows it (km/h x 0.62, truncated); "--" without a valid fix.
std::string OverlayText(const ExportOverlay& items, const RecordingStart& start, int64_t frame,
                        int framesPerSecond, const TelemetryValues& values, bool speedInKmh);

// Needs a QGuiApplication (fonts); may run on any one thread at a time.
class OverlayPainter {
  public:
    // For pictures of `width` x `height`.
    OverlayPainter(int width, int height);

    const PixelRect& band() const { return m_band; }
    // Blends the band with `text` into `frame` (YUV 4:2:0 of the painter's size).
    void Draw(const std::string& text, AVFrame* frame);
    // Times the text was rendered (not just blended).
    int renders() const { return m_renders; }

  private:
    void Render(const std::string& text);

    PixelRect m_band;
    QImage m_image;  // the band, ARGB32 premultiplied
    std::string m_text;
    bool m_rendered = false;
    int m_renders = 0;
    // Premultiplied contributions x 255 and alphas, luma at full and chroma at half size.
    std::vector<uint16_t> m_yPre, m_uPre, m_vPre;
    std::vector<uint8_t> m_alpha, m_alphaC;
};

}  // namespace kestro
