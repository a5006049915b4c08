#include "app/form101.h"

#include <array>

#include "app/view_ids.h"

namespace kestro {

namespace {

using K = ControlKind;

constexpr QSize kButton(40, 40);

// Sizes of the labels (pixels), chosen for their texts in the window's fonts.
constexpr QSize kSmallLabel(40, 16);

const ControlSpec kControls[] = {
    // Lowest: the bottom bar backdrop, then the video panes.
    {idc::kBottomBar, K::Picture, 403, 0, 0, {364, 40}},
    {idc::kPane0 + 0, K::VideoPane, 0, 0, 0, {}},
    {idc::kPane0 + 1, K::VideoPane, 0, 0, 0, {}},
    {idc::kPane0 + 2, K::VideoPane, 0, 0, 0, {}},
    {idc::kPane0 + 3, K::VideoPane, 0, 0, 0, {}},
    {idc::kSpeedBox, K::Picture, 646, 0, 0, {40, 40}},
    {idc::kMapPicture, K::Picture, 629, 0, 0, {86, 85}},
    // Labels.
    {idc::kElapsed, K::Label, 0, 0, 0, {40, 16}, "00:00"},
    {idc::kDuration, K::Label, 0, 0, 0, {54, 16}, "/ 00:00"},
    {idc::kSpeedValue, K::Label, 0, 0, 0, {72, 40}, "0"},
    {idc::kPlaySpeed, K::Label, 0, 0, 0, {28, 16}, "1.0x"},
    {idc::kGraphValue, K::Label, 0, 0, 0, {20, 14}, "0"},
    {idc::kGX, K::Label, 0, 0, 0, {56, 14}, "0.00"},
    {idc::kGY, K::Label, 0, 0, 0, {56, 14}, "0.00"},
    {idc::kGZ, K::Label, 0, 0, 0, {56, 14}, "0.00"},
    {idc::kZoom, K::Label, 0, 0, 0, kSmallLabel, "100%"},
    {idc::kDecodeMode, K::Label, 0, 0, 0, kSmallLabel, "S/W"},
    {idc::kCodec, K::Label, 0, 0, 0, kSmallLabel, "H264"},
    // Sliders (their length is set by the layout).
    {idc::kSeek, K::Slider, 0, 0, 0, {520, 16}},
    {idc::kVolume, K::Slider, 0, 0, 0, {110, 16}},
    // Playback buttons.
    {idc::kPlay, K::Button, 395, 396, 396, kButton, "", "Play/Pause", "재생/일시정지"},
    {idc::kStop, K::Button, 398, 399, 399, kButton, "", "Stop", "정지"},
    {idc::kPrev, K::Button, 386, 387, 387, kButton, "", "Prev", "이전 영상"},
    {idc::kNext, K::Button, 389, 390, 390, kButton, "", "Next", "다음 영상"},
    {idc::kBack10, K::Button, 443, 444, 444, kButton, "", "- 10sec", "10초 전"},
    {idc::kForward10, K::Button, 449, 450, 450, kButton, "", "+ 10sec", "10초 후"},
    // Tool buttons.
    {idc::kSlower, K::Button, 431, 432, 432, kButton, "", "Slow", "느리게"},
    {idc::kFaster, K::Button, 437, 438, 438, kButton, "", "Fast", "빠르게"},
    {idc::kCapture, K::Button, 499, 501, 500, kButton, "", "Capture", "캡처"},
    {idc::kFlip, K::Button, 619, 620, 618, kButton, "", "Rear Cam Flip", "후방 좌우반전"},
    {idc::kBackup, K::Button, 413, 414, 414, kButton, "", "Backup", "녹화 저장"},
    {idc::kGraphMode, K::Button, 625, 626, 626, kButton, "", "Speed/G-Sensor", "속도/G-센서"},
    {idc::kSpeedUnit, K::Button, 627, 628, 628, {32, 13}},
    {idc::kMute, K::Button, 472, 472, 472, {14, 13}},
    // Categories.
    {idc::kCategoryAll, K::Button, 410, 411, 411, {60, 40}, "", "All", "전체녹화"},
    {idc::kCategoryDriving, K::Button, 419, 420, 420, {60, 40}, "", "Driving", "상시녹화"},
    {idc::kCategoryEvent, K::Button, 422, 423, 423, {60, 40}, "", "Event", "충격녹화"},
    {idc::kCategoryParking, K::Button, 621, 622, 622, {60, 40}, "", "Parking", "주차녹화"},
    // Right column.
    {idc::kTab, K::Tab, 0, 0, 0, {240, 424}, "", "FileList", "파일 목록"},
    // Title strip.
    {idc::kTitle, K::Label, 0, 0, 0, {960, 30}, "  Viewer V1.3.3_x64"},
    {idc::kManual, K::Button, 644, 645, 645, {80, 30}, "", "Read Manual", "설명서 보기"},
    {idc::kMinimise, K::Button, 371, 372, 372, {23, 23}},
    {idc::kMaximise, K::Button, 379, 380, 380, {23, 23}},
    {idc::kClose, K::Button, 383, 384, 384, {23, 23}},
    {idc::kCategoryStrip, K::Picture, 643, 0, 0, {240, 18}},
};

std::array<ControlSpec, 26> MakeDriveButtons() {
    std::array<ControlSpec, 26> drives{};
    for (int k = 0; k < 26; ++k) {
        drives[k] = {idc::kDriveA + k, K::Button, 502 + 2 * k, 503 + 2 * k, 503 + 2 * k, {24, 24}};
    }
    return drives;
}

const std::array<ControlSpec, 26> kDriveButtons = MakeDriveButtons();

}  // namespace

std::span<const ControlSpec> MainWindowControls() {
    return kControls;
}

const ControlSpec* FindControl(int id) {
    if (id >= idc::kDriveA && id <= idc::kDriveZ) {
        return &kDriveButtons[id - idc::kDriveA];
    }
    for (const ControlSpec& spec : kControls) {
        if (spec.id == id) {
            return &spec;
        }
    }
    return nullptr;
}

QString TooltipText(const ControlSpec& spec, UiLanguage language) {
    return QString::fromUtf8(UsesKoreanTexts(language) ? spec.tipKorean : spec.tipEnglish);
}

}  // namespace kestro
