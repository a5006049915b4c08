// The main window's key table: every plain key that acts on the window, whichever of its
// children has the focus (the lists, the seek slider, the map, the video area), is declared
// here once, as key -> command. The command is a number of the view's command table (a
// button's control id or a ShortcutCommand), so the key and the button run the same entry.
//
// Keys never act while the user types: not when the focus is in a text field, and not in
// another window (a dialog). The frame's Alt+F1..F4 and Alt+F10 shortcuts are not keys of
// this table; they stay the frame's QShortcuts.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>

#include "platform/window_message.h"

class QWidget;

namespace kestro {

struct KeyBinding {
    int key = 0;                           // Qt::Key
    Qt::KeyboardModifiers modifiers = {};  // exactly these (the keypad flag is ignored)
    IdNumber command = 0;
    const char* label = "";        // the key as the user reads it ("Shift+←", "PgUp")
    const char* description = "";  // what it does: source text of the context "KeyTable"
    // A symbol key that some keyboard layouts type with Shift (digits, brackets, `?`): it
    // acts with or without Shift.
    bool shiftFree = false;
    // Held down, it acts again with every repeat of the key (frame steps, volume); the
    // others act once per press.
    bool repeats = false;
};

// The table, in the order the keys are listed to the user.
std::span<const KeyBinding> KeyBindings();

// The key of `binding` as the user reads it ("Space" translated).
QString KeyLabel(const KeyBinding& binding);
// What the key does, in the interface language.
QString KeyDescription(const KeyBinding& binding);
// The keys of `commands` for a tooltip, "(S)" or "(↑, ↓)"; empty when no key runs them.
QString KeysOfCommands(std::initializer_list<IdNumber> commands);

// The binding of `key` pressed with `modifiers`; null for a key outside the table.
const KeyBinding* BindingForKey(int key, Qt::KeyboardModifiers modifiers);
// Its command; nothing for a key outside the table.
std::optional<IdNumber> CommandForKey(int key, Qt::KeyboardModifiers modifiers);

// True when a key typed into `receiver` may act on `window`: `receiver` is `window` or one of
// its children (not a separate window such as a dialog) and is no text field (line or text
// edit, spin box, editable combo box).
bool KeyReachesWindow(const QObject* receiver, const QWidget* window);

// Watches the application's key presses and runs the command of a table key that reaches
// `window`; the key is then taken (the focused child does not see it). Lives on the
// user-interface thread; removes itself from the application when destroyed.
class KeyTable : public QObject {
    Q_OBJECT

  public:
    using Runner = std::function<void(IdNumber command)>;

    KeyTable(QWidget* window, Runner run);
    ~KeyTable() override;
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* const m_window;
    const Runner m_run;
};

}  // namespace kestro
