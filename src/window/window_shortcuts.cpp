/*
 * Gives the window one action for each row of a table that pairs a name and a key combination with
 * a function. When the keys are pressed, the row's function acts on the targets handed to
 * addWindowShortcuts.
 */
#include "window/window_shortcuts.h"

#include "window/full_screen.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMainWindow>

#include <array>

namespace {

struct Shortcut {
  const char* name;
  QKeyCombination keys;
  void (*act)(const ShortcutTargets&);
};

// While the list is open it has the keyboard, so the keys that choose in it play no notes.
constexpr std::array<Shortcut, 4> kShortcuts{{
    {QT_TRANSLATE_NOOP("Shortcuts", "Choose an Instrument"), Qt::CTRL | Qt::Key_I,
     [](const ShortcutTargets& targets) { targets.instruments.showPopup(); }},
    {QT_TRANSLATE_NOOP("Shortcuts", "Full Screen"), QKeyCombination(Qt::Key_F11),
     [](const ShortcutTargets& targets) { targets.fullScreen.toggle(); }},
    {QT_TRANSLATE_NOOP("Shortcuts", "Preferences…"), Qt::CTRL | Qt::Key_Comma,
     [](const ShortcutTargets& targets) { targets.openPreferences(); }},
    {QT_TRANSLATE_NOOP("Shortcuts", "Note Names"), Qt::CTRL | Qt::Key_N,
     [](const ShortcutTargets& targets) { targets.toggleNoteNames(); }},
}};

}  // namespace

void addWindowShortcuts(QMainWindow& window, const ShortcutTargets& targets) {
  for (const Shortcut& shortcut : kShortcuts) {
    auto* action = new QAction(QCoreApplication::translate("Shortcuts", shortcut.name), &window);
    action->setShortcut(QKeySequence(shortcut.keys));
    // Each action holds its own copy of targets, but the instrument list and the full screen in it
    // are references, so both must outlive the actions.
    QObject::connect(action, &QAction::triggered, &window, [targets, act = shortcut.act] { act(targets); });
    // The action sits in no menu, so its shortcut works only once a widget holds it.
    window.addAction(action);
  }
}
