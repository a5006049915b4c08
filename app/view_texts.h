// Texts of the application shell in the user's language, and the decoding-mode label rule.
#pragma once

#include <QString>

#include "platform/ui_language.h"

namespace kestro {

// Shown by a second copy of the program, in English in every language.
QString AlreadyRunningText();
QString ExitQuestionText(UiLanguage language);
QString LoadingText(UiLanguage language);
QString CannotChangeDuringPlaybackText(UiLanguage language);
QString PleaseWaitText(UiLanguage language);

// Clicking the decoding-mode label: "S/W" becomes "H/W" (hardware decoding), any other
// text becomes "S/W" (software decoding).
struct DecodingMode {
    QString label;
    bool softwareDecode;
};
DecodingMode NextDecodingMode(const QString& shown);

}  // namespace kestro
