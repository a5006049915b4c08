// The viewer's pictures by role. Each is one PNG in resources/bitmaps named by its number
// (drawn by kestro-artgen); buttons have a normal and a pressed face, some a hover or a
// disabled face of their own.
#pragma once

namespace kestro {

enum class Picture : int {
    None = 0,  // no picture

    // Playback buttons (40 x 40). While playing the play button shows the pause faces.
    PrevNormal = 386,
    PrevPressed = 387,
    NextNormal = 389,
    NextPressed = 390,
    PauseNormal = 392,
    PausePressed = 393,
    PlayNormal = 395,
    PlayPressed = 396,
    StopNormal = 398,
    StopPressed = 399,
    Back10Normal = 443,
    Back10Pressed = 444,
    Forward10Normal = 449,
    Forward10Pressed = 450,

    // Tool buttons (40 x 40).
    SlowerNormal = 431,
    SlowerPressed = 432,
    FasterNormal = 437,
    FasterPressed = 438,
    BackupNormal = 413,
    BackupPressed = 414,
    CaptureNormal = 499,
    CaptureHover = 500,
    CapturePressed = 501,
    FlipHover = 618,
    FlipNormal = 619,
    FlipPressed = 620,
    // The graph mode button: G-sensor graph shown, speed graph shown.
    GraphSpeedPressed = 624,
    GraphGSensorNormal = 625,
    GraphGSensorPressed = 626,
    GraphSpeedNormal = 630,

    // Category buttons (60 x 40): their own face and the highlighted face (also pressed).
    CategoryAllNormal = 410,
    CategoryAllHighlighted = 411,
    CategoryDrivingNormal = 419,
    CategoryDrivingHighlighted = 420,
    CategoryEventNormal = 422,
    CategoryEventHighlighted = 423,
    CategoryParkingNormal = 621,
    CategoryParkingHighlighted = 622,

    // Title strip: the manual button (80 x 30) and the window buttons (23 x 23).
    ManualNormal = 644,
    ManualPressed = 645,
    MinimiseNormal = 371,
    MinimisePressed = 372,
    RestoreDisabled = 374,
    RestoreNormal = 375,
    RestorePressed = 376,
    MaximiseDisabled = 378,
    MaximiseNormal = 379,
    MaximisePressed = 380,
    CloseNormal = 383,
    ClosePressed = 384,

    // Drive-letter buttons (24 x 24): letter k (A = 0) is DriveLetterA + 2k, its hover face
    // the number after it (DriveLetterPicture below).
    DriveLetterA = 502,
    DriveLetterAHover = 503,
    DriveLetterZHover = 553,

    // Dialog buttons (195 x 33).
    DialogCancelNormal = 491,
    DialogCancelPressed = 492,
    DialogOkNormal = 493,
    DialogOkPressed = 494,

    // Speed unit (32 x 13) and sound (14 x 13).
    UnitKmh = 627,
    UnitMph = 628,
    Speaker = 472,
    SpeakerMuted = 658,

    // Tab symbols (100 x 20, grey 0x454545 transparent).
    TabPc = 647,
    TabCard = 648,

    // Decorations.
    BottomBar = 403,       // 364 x 40
    CategoryStrip = 643,   // 240 x 18
    SpeedBox = 646,        // 40 x 40
    MapPlaceholder = 629,  // 86 x 85

    // The list panels: the scroll bar skin (117 x 39) and the row pictures (24 x 20, white
    // transparent).
    ScrollSkin = 495,
    ListEvent = 343,
    ListDriving = 344,
    ListParking = 345,
    ListFolder = 558,
    ListDrive = 565,
    ListFile = 566,
};

inline constexpr int PictureNumber(Picture picture) {
    return static_cast<int>(picture);
}

// The face of drive letter `k` (A = 0 .. Z = 25), or its hover face.
inline constexpr Picture DriveLetterPicture(int k, bool hover = false) {
    return static_cast<Picture>(PictureNumber(Picture::DriveLetterA) + 2 * k + (hover ? 1 : 0));
}
static_assert(DriveLetterPicture(25, true) == Picture::DriveLetterZHover);

}  // namespace kestro
