/*
 * Turns key presses into command numbers by way of one constant table, which also supplies the
 * texts for help and tooltips. KeyTable filters the application's events: a key press is looked up
 * with BindingForKey(), its receiver is checked with KeyReachesWindow(), and the command goes to
 * the runner given at construction. The lookups are linear searches through the table, and the
 * pointers and spans they hand out refer to that static array, so they stay valid while the
 * program runs.
 */
#include "app/key_table.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include "app/control_ids.h"

namespace kestro {

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

// Labels are the keys' legends; the arrows are drawn as arrows. "Space" alone is a word and
// goes through the translation (KeyLabel).
const KeyBinding kBindings[] = {
    {Qt::Key_Space, kNone, ControlId::Play, "Space",
     QT_TRANSLATE_NOOP("KeyTable", "Play or pause")},
    {Qt::Key_Left, kNone, ControlId::Back5, "←", QT_TRANSLATE_NOOP("KeyTable", "Back 5 seconds")},
    {Qt::Key_Right, kNone, ControlId::Forward5, "→",
     QT_TRANSLATE_NOOP("KeyTable", "Forward 5 seconds")},
    {Qt::Key_Left, kShift, ControlId::Back10, "Shift+←",
     QT_TRANSLATE_NOOP("KeyTable", "Back 10 seconds")},
    {Qt::Key_Right, kShift, ControlId::Forward10, "Shift+→",
     QT_TRANSLATE_NOOP("KeyTable", "Forward 10 seconds")},
    {Qt::Key_Comma, kNone, ShortcutCommand::FrameBack, ",",
     QT_TRANSLATE_NOOP("KeyTable", "One frame back (pauses)"), true, true},
    {Qt::Key_Period, kNone, ShortcutCommand::FrameForward, ".",
     QT_TRANSLATE_NOOP("KeyTable", "One frame forward (pauses)"), true, true},
    {Qt::Key_BracketLeft, kNone, ControlId::Slower, "[", QT_TRANSLATE_NOOP("KeyTable", "Slower"),
     true},
    {Qt::Key_BracketRight, kNone, ControlId::Faster, "]", QT_TRANSLATE_NOOP("KeyTable", "Faster"),
     true},
    {Qt::Key_PageUp, kNone, ControlId::Prev, "PgUp",
     QT_TRANSLATE_NOOP("KeyTable", "Previous recording")},
    {Qt::Key_PageDown, kNone, ControlId::Next, "PgDn",
     QT_TRANSLATE_NOOP("KeyTable", "Next recording")},
    {Qt::Key_Home, kNone, ShortcutCommand::RecordingStart, "Home",
     QT_TRANSLATE_NOOP("KeyTable", "Start of the recording")},
    {Qt::Key_1, kNone, ShowChannelCommand(0), "1", QT_TRANSLATE_NOOP("KeyTable", "Channel 1 alone"),
     true},
    {Qt::Key_2, kNone, ShowChannelCommand(1), "2", QT_TRANSLATE_NOOP("KeyTable", "Channel 2 alone"),
     true},
    {Qt::Key_3, kNone, ShowChannelCommand(2), "3", QT_TRANSLATE_NOOP("KeyTable", "Channel 3 alone"),
     true},
    {Qt::Key_4, kNone, ShowChannelCommand(3), "4", QT_TRANSLATE_NOOP("KeyTable", "Channel 4 alone"),
     true},
    {Qt::Key_0, kNone, ShortcutCommand::ShowAllPanes, "0",
     QT_TRANSLATE_NOOP("KeyTable", "All channels"), true},
    {Qt::Key_F, kNone, ShortcutCommand::FullScreen, "F",
     QT_TRANSLATE_NOOP("KeyTable", "Full-screen video (and back)")},
    {Qt::Key_S, kNone, ControlId::Capture, "S", QT_TRANSLATE_NOOP("KeyTable", "Capture")},
    {Qt::Key_M, kNone, ControlId::Mute, "M", QT_TRANSLATE_NOOP("KeyTable", "Mute")},
    {Qt::Key_Up, kNone, ShortcutCommand::VolumeUp, "↑", QT_TRANSLATE_NOOP("KeyTable", "Volume up"),
     false, true},
    {Qt::Key_Down, kNone, ShortcutCommand::VolumeDown, "↓",
     QT_TRANSLATE_NOOP("KeyTable", "Volume down"), false, true},
    {Qt::Key_I, kNone, ShortcutCommand::SetInMark, "I",
     QT_TRANSLATE_NOOP("KeyTable", "In mark of the clip")},
    {Qt::Key_O, kNone, ShortcutCommand::SetOutMark, "O",
     QT_TRANSLATE_NOOP("KeyTable", "Out mark of the clip")},
    {Qt::Key_E, kNone, ControlId::Export, "E", QT_TRANSLATE_NOOP("KeyTable", "Export a clip")},
    {Qt::Key_Escape, kNone, ShortcutCommand::Escape, "Esc",
     QT_TRANSLATE_NOOP("KeyTable", "Leave full screen, else clear the marks")},
    {Qt::Key_Question, kNone, ShortcutCommand::KeyHelp, "?",
     QT_TRANSLATE_NOOP("KeyTable", "This key help"), true},
};

// Read-only text fields count as well, since only the type is tested. A combo box counts only
// while it is editable; a plain drop-down list leaves the keys to the table.
bool IsTextField(const QObject* object) {
    if (qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object) ||
        qobject_cast<const QPlainTextEdit*>(object) ||
        qobject_cast<const QAbstractSpinBox*>(object)) {
        return true;
    }
    const auto* combo = qobject_cast<const QComboBox*>(object);
    return combo && combo->isEditable();
}

}  // namespace

std::span<const KeyBinding> KeyBindings() {
    return kBindings;
}

// The word is chosen by the key code, not by the label. The other labels are decoded as UTF-8
// because the arrows take several bytes.
QString KeyLabel(const KeyBinding& binding) {
    if (binding.key == Qt::Key_Space) {
        return QCoreApplication::translate("KeyTable", "Space");
    }
    return QString::fromUtf8(binding.label);
}

QString KeyDescription(const KeyBinding& binding) {
    return QCoreApplication::translate("KeyTable", binding.description);
}

// Keys come out in the order of `commands`, not of the table, and a command bound to several keys
// lists each of them. For example, Back10 followed by Back5 gives "(Shift+←, ←)".
QString KeysOfCommands(std::initializer_list<IdNumber> commands) {
    QStringList keys;
    for (const IdNumber command : commands) {
        for (const KeyBinding& binding : kBindings) {
            // Both sides are cast to int so that they compare as plain numbers.
            if (int(binding.command) == int(command)) {
                keys << KeyLabel(binding);
            }
        }
    }
    return keys.isEmpty() ? QString() : QStringLiteral("(%1)").arg(keys.join(QStringLiteral(", ")));
}

// Searches twice, so an exact match wins over one that disregards Shift. Shift+Left finds its own
// row in the first pass. `?` typed with Shift fails there, as its row has no modifiers, and is
// found in the second. Shift+F finds nothing, because that row is not shiftFree, and neither does
// Ctrl+1, because only Shift is forgiven.
const KeyBinding* BindingForKey(int key, Qt::KeyboardModifiers modifiers) {
    // Keys of the numeric keypad carry this flag; without it, keypad 4 matches the same row as the
    // digit 4.
    modifiers &= ~Qt::KeypadModifier;
    for (const KeyBinding& binding : kBindings) {
        if (binding.key == key && binding.modifiers == modifiers) {
            return &binding;
        }
    }
    for (const KeyBinding& binding : kBindings) {
        if (binding.key == key && binding.shiftFree &&
            binding.modifiers == (modifiers & ~Qt::ShiftModifier)) {
            return &binding;
        }
    }
    return nullptr;
}

std::optional<IdNumber> CommandForKey(int key, Qt::KeyboardModifiers modifiers) {
    const KeyBinding* binding = BindingForKey(key, modifiers);
    return binding ? std::optional<IdNumber>(binding->command) : std::nullopt;
}

// A null receiver, a null window or a receiver that is no widget gives false. Qt also delivers key
// events to window objects that are not widgets; those pass through here, and the key is judged
// when it reaches the widget.
bool KeyReachesWindow(const QObject* receiver, const QWidget* window) {
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    if (!widget || !window || IsTextField(widget)) {
        return false;
    }
    // The receiver's own window must be the main window's: a dialog is a window of its own
    // even when the main window is its parent.
    return widget->window() == window->window();
}

// `window` is kept as a plain pointer and not owned, so it has to outlive this object; `run` has
// to be callable, as it is invoked without a test.
KeyTable::KeyTable(QWidget* window, Runner run) : m_window(window), m_run(std::move(run)) {
    qApp->installEventFilter(this);
}

KeyTable::~KeyTable() {
    qApp->removeEventFilter(this);
}

bool KeyTable::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const KeyBinding* binding = BindingForKey(key->key(), key->modifiers());
    // A key that is unbound or typed elsewhere goes on to its receiver untouched.
    if (!binding || !KeyReachesWindow(watched, m_window)) {
        return false;
    }
    // A repeat that runs nothing is still taken below: holding S captures once and the focused
    // child sees none of the repeats, while holding the comma steps a frame with each.
    if (!key->isAutoRepeat() || binding->repeats) {
        // Runs the command directly, before the filter returns, so whatever it does has happened
        // by the time the key is reported as taken.
        m_run(binding->command);
    }
    return true;
}

}  // namespace kestro
