// The question before a job replaces files, as a real modal box under the offscreen platform:
// only Replace says yes; Cancel is the default (Enter) and Esc's button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "platform/ui/replace_question.h"

namespace kestro {
namespace {

// Asks, and once the box is up does `answer` to it; returns what AskReplace returned and the
// box's title and text.
struct Asked {
    bool replace = false;
    QString title;
    QString text;
};
Asked AskAndAnswer(const std::function<void(QMessageBox&)>& answer) {
    QWidget parent;
    Asked asked;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            poll.stop();
            asked.title = box->windowTitle();
            asked.text = box->text();
            answer(*box);
        }
    });
    poll.start();
    asked.replace = AskReplace(&parent, {QStringLiteral("Backup"),
                                         QStringLiteral("\"a\" is there"),
                                         QStringLiteral("Replace"),
                                         QStringLiteral("Cancel"),
                                         {}});
    return asked;
}

void Press(QMessageBox& box, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box.focusWidget() ? box.focusWidget() : &box, &press);
}

QPushButton* ButtonNamed(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

TEST(ReplaceQuestion, OnlyReplaceSaysYes) {
    const struct {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        bool replace;
    } cases[] = {
        {"Replace clicked", [](QMessageBox& b) { ButtonNamed(b, "Replace")->click(); }, true},
        {"Cancel clicked", [](QMessageBox& b) { ButtonNamed(b, "Cancel")->click(); }, false},
        {"Enter (the default)", [](QMessageBox& b) { Press(b, Qt::Key_Return); }, false},
        {"Esc", [](QMessageBox& b) { Press(b, Qt::Key_Escape); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Asked asked = AskAndAnswer(c.answer);
        EXPECT_EQ(asked.replace, c.replace);
        EXPECT_EQ(asked.title, QStringLiteral("Backup"));
        EXPECT_EQ(asked.text, QStringLiteral("\"a\" is there"));
    }
}

}  // namespace
}  // namespace kestro
