/*
 * Builds the warning box, runs it modally and turns the answer into a bool; Esc counts as Cancel.
 */
#include "platform/ui/replace_question.h"

#include <QMessageBox>
#include <QPushButton>

namespace kestro {

bool AskReplace(QWidget* parent, const ReplaceQuestionTexts& texts) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("replaceQuestion"));
    box.setWindowTitle(texts.title);
    box.setIcon(QMessageBox::Warning);
    box.setText(texts.text);
    box.setStyleSheet(texts.styleSheet);
    QPushButton* replace = box.addButton(texts.replace, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(texts.cancel, QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Compared by button: with custom buttons, exec() returns an opaque value that does not tell
    // which one was clicked.
    return box.clickedButton() == replace;
}

}  // namespace kestro
