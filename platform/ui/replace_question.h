// The question asked before a job replaces files already in its target folder: Replace or
// Cancel, Cancel the default and Esc's button. The texts come from the caller's translations.
#pragma once

#include <QString>

class QWidget;

namespace kestro {

struct ReplaceQuestionTexts {
    QString title;
    QString text;     // names what is there already
    QString replace;  // the two buttons
    QString cancel;
    QString styleSheet;  // the caller's look
};

// Asks on a modal box over `parent`; true when the user chose Replace.
bool AskReplace(QWidget* parent, const ReplaceQuestionTexts& texts);

}  // namespace kestro
