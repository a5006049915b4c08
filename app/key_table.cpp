#include "app/key_table.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "app/control_ids.h"

namespace kestro {

namespace {

const KeyBinding kBindings[] = {
    {Qt::Key_I, Qt::NoModifier, ShortcutCommand::SetInMark},
    {Qt::Key_O, Qt::NoModifier, ShortcutCommand::SetOutMark},
    {Qt::Key_E, Qt::NoModifier, ControlId::Export},
    {Qt::Key_Escape, Qt::NoModifier, ShortcutCommand::Escape},
};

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

std::optional<IdNumber> CommandForKey(int key, Qt::KeyboardModifiers modifiers) {
    modifiers &= ~Qt::KeypadModifier;
    for (const KeyBinding& binding : kBindings) {
        if (binding.key == key && binding.modifiers == modifiers) {
            return binding.command;
        }
    }
    return std::nullopt;
}

bool KeyReachesWindow(const QObject* receiver, const QWidget* window) {
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    if (!widget || !window || IsTextField(widget)) {
        return false;
    }
    // The receiver's own window must be the main window's: a dialog is a window of its own
    // even when the main window is its parent.
    return widget->window() == window->window();
}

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
    const std::optional<IdNumber> command = CommandForKey(key->key(), key->modifiers());
    if (!command || !KeyReachesWindow(watched, m_window)) {
        return false;
    }
    if (!key->isAutoRepeat()) {
        m_run(*command);
    }
    return true;
}

}  // namespace kestro
