// The controls of the main window: kind, tooltip, pictures and size of each control that
// has a role.
#pragma once

#include <QSize>
#include <QString>

#include <span>

#include "app/control_ids.h"
#include "resources/picture_ids.h"

namespace kestro {

enum class ControlKind { Button, Slider, Tab, VideoPane, Label, Picture };

struct ControlSpec {
    ControlId id;
    ControlKind kind;
    // Buttons: normal, pressed and hover picture. Pictures: the picture in `normal`.
    Picture normal = Picture::None;
    Picture pressed = Picture::None;
    Picture hover = Picture::None;
    QSize size;             // buttons and pictures: the picture's size
    const char* text = "";  // labels: the first text shown
    const char* tip = "";   // tooltip's source text (context "MainWindow"), "" for none
};

// Every control of the main window except the 26 drive-letter buttons, in the order they
// are stacked (first created lies lowest).
std::span<const ControlSpec> MainWindowControls();

// A control by id, including the drive-letter buttons A..Z (DriveLetterPicture, 24 by 24).
// Null for an unknown id.
const ControlSpec* FindControl(ControlId id);

// The tooltip of a control, translated, followed by the keys that run its command from the
// key table ("Capture (S)"); "" for a control without a tooltip.
QString TooltipText(const ControlSpec& spec);

}  // namespace kestro
