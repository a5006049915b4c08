#include "app/form101.h"

#include <array>

#include "app/view_ids.h"

namespace kestro {

namespace {

using K = ControlKind;
using P = Picture;

constexpr QSize kButton(40, 40);

// Sizes of the labels (pixels), chosen for their texts in the window's fonts.
constexpr QSize kSmallLabel(40, 16);

const ControlSpec kControls[] = {
    // Lowest: the bottom bar backdrop, then the video panes.
    {idc::kBottomBar, K::Picture, P::BottomBar, P::None, P::None, {364, 40}},
    {idc::kPane0 + 0, K::VideoPane, P::None, P::None, P::None, {}},
    {idc::kPane0 + 1, K::VideoPane, P::None, P::None, P::None, {}},
    {idc::kPane0 + 2, K::VideoPane, P::None, P::None, P::None, {}},
    {idc::kPane0 + 3, K::VideoPane, P::None, P::None, P::None, {}},
    {idc::kSpeedBox, K::Picture, P::SpeedBox, P::None, P::None, {40, 40}},
    {idc::kMapPicture, K::Picture, P::MapPlaceholder, P::None, P::None, {86, 85}},
    // Labels.
    {idc::kElapsed, K::Label, P::None, P::None, P::None, {40, 16}, "00:00"},
    {idc::kDuration, K::Label, P::None, P::None, P::None, {54, 16}, "/ 00:00"},
    {idc::kSpeedValue, K::Label, P::None, P::None, P::None, {72, 40}, "0"},
    {idc::kPlaySpeed, K::Label, P::None, P::None, P::None, {28, 16}, "1.0x"},
    {idc::kGraphValue, K::Label, P::None, P::None, P::None, {20, 14}, "0"},
    {idc::kGX, K::Label, P::None, P::None, P::None, {56, 14}, "0.00"},
    {idc::kGY, K::Label, P::None, P::None, P::None, {56, 14}, "0.00"},
    {idc::kGZ, K::Label, P::None, P::None, P::None, {56, 14}, "0.00"},
    {idc::kZoom, K::Label, P::None, P::None, P::None, kSmallLabel, "100%"},
    {idc::kDecodeMode, K::Label, P::None, P::None, P::None, kSmallLabel, "S/W"},
    {idc::kCodec, K::Label, P::None, P::None, P::None, kSmallLabel, "H264"},
    // Sliders (their length is set by the layout).
    {idc::kSeek, K::Slider, P::None, P::None, P::None, {520, 16}},
    {idc::kVolume, K::Slider, P::None, P::None, P::None, {110, 16}},
    // Playback buttons.
    {idc::kPlay, K::Button, P::PlayNormal, P::PlayPressed, P::PlayPressed, kButton, "",
     "Play/Pause", "재생/일시정지"},
    {idc::kStop, K::Button, P::StopNormal, P::StopPressed, P::StopPressed, kButton, "", "Stop",
     "정지"},
    {idc::kPrev, K::Button, P::PrevNormal, P::PrevPressed, P::PrevPressed, kButton, "", "Prev",
     "이전 영상"},
    {idc::kNext, K::Button, P::NextNormal, P::NextPressed, P::NextPressed, kButton, "", "Next",
     "다음 영상"},
    {idc::kBack10, K::Button, P::Back10Normal, P::Back10Pressed, P::Back10Pressed, kButton, "",
     "- 10sec", "10초 전"},
    {idc::kForward10, K::Button, P::Forward10Normal, P::Forward10Pressed, P::Forward10Pressed,
     kButton, "", "+ 10sec", "10초 후"},
    // Tool buttons.
    {idc::kSlower, K::Button, P::SlowerNormal, P::SlowerPressed, P::SlowerPressed, kButton, "",
     "Slow", "느리게"},
    {idc::kFaster, K::Button, P::FasterNormal, P::FasterPressed, P::FasterPressed, kButton, "",
     "Fast", "빠르게"},
    {idc::kCapture, K::Button, P::CaptureNormal, P::CapturePressed, P::CaptureHover, kButton, "",
     "Capture", "캡처"},
    {idc::kFlip, K::Button, P::FlipNormal, P::FlipPressed, P::FlipHover, kButton, "",
     "Rear Cam Flip", "후방 좌우반전"},
    {idc::kBackup, K::Button, P::BackupNormal, P::BackupPressed, P::BackupPressed, kButton, "",
     "Backup", "녹화 저장"},
    {idc::kGraphMode, K::Button, P::GraphGSensorNormal, P::GraphGSensorPressed,
     P::GraphGSensorPressed, kButton, "", "Speed/G-Sensor", "속도/G-센서"},
    {idc::kSpeedUnit, K::Button, P::UnitKmh, P::UnitMph, P::UnitMph, {32, 13}},
    {idc::kMute, K::Button, P::Speaker, P::Speaker, P::Speaker, {14, 13}},
    // Categories.
    {idc::kCategoryAll,
     K::Button,
     P::CategoryAllNormal,
     P::CategoryAllHighlighted,
     P::CategoryAllHighlighted,
     {60, 40},
     "",
     "All",
     "전체녹화"},
    {idc::kCategoryDriving,
     K::Button,
     P::CategoryDrivingNormal,
     P::CategoryDrivingHighlighted,
     P::CategoryDrivingHighlighted,
     {60, 40},
     "",
     "Driving",
     "상시녹화"},
    {idc::kCategoryEvent,
     K::Button,
     P::CategoryEventNormal,
     P::CategoryEventHighlighted,
     P::CategoryEventHighlighted,
     {60, 40},
     "",
     "Event",
     "충격녹화"},
    {idc::kCategoryParking,
     K::Button,
     P::CategoryParkingNormal,
     P::CategoryParkingHighlighted,
     P::CategoryParkingHighlighted,
     {60, 40},
     "",
     "Parking",
     "주차녹화"},
    // Right column.
    {idc::kTab, K::Tab, P::None, P::None, P::None, {240, 424}, "", "FileList", "파일 목록"},
    // Title strip.
    {idc::kTitle, K::Label, P::None, P::None, P::None, {960, 30}, "  Viewer V1.3.3_x64"},
    {idc::kManual,
     K::Button,
     P::ManualNormal,
     P::ManualPressed,
     P::ManualPressed,
     {80, 30},
     "",
     "Read Manual",
     "설명서 보기"},
    {idc::kMinimise,
     K::Button,
     P::MinimiseNormal,
     P::MinimisePressed,
     P::MinimisePressed,
     {23, 23}},
    {idc::kMaximise,
     K::Button,
     P::MaximiseNormal,
     P::MaximisePressed,
     P::MaximisePressed,
     {23, 23}},
    {idc::kClose, K::Button, P::CloseNormal, P::ClosePressed, P::ClosePressed, {23, 23}},
    {idc::kCategoryStrip, K::Picture, P::CategoryStrip, P::None, P::None, {240, 18}},
};

std::array<ControlSpec, 26> MakeDriveButtons() {
    std::array<ControlSpec, 26> drives{};
    for (int k = 0; k < 26; ++k) {
        drives[k] = {idc::kDriveA + k,
                     K::Button,
                     DriveLetterPicture(k),
                     DriveLetterPicture(k, true),
                     DriveLetterPicture(k, true),
                     {24, 24}};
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
