#include "window/window_shortcuts.h"

#include "window/full_screen.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMainWindow>

#include <array>
#include <functional>

namespace {

struct Shortcut {
  const char* name;
  QKeyCombination keys;
  std::function<void(QComboBox&, FullScreen&)> act;
};

// While the list is open it has the keyboard, so the keys that choose in it play no notes.
const std::array<Shortcut, 2> kShortcuts{{
    {QT_TRANSLATE_NOOP("Shortcuts", "Choose an Instrument"), Qt::CTRL | Qt::Key_I,
     [](QComboBox& instruments, FullScreen&) { instruments.showPopup(); }},
    {QT_TRANSLATE_NOOP("Shortcuts", "Full Screen"), QKeyCombination(Qt::Key_F11),
     [](QComboBox&, FullScreen& fullScreen) { fullScreen.toggle(); }},
}};

}  // namespace

void addWindowShortcuts(QMainWindow& window, QComboBox& instruments, FullScreen& fullScreen) {
  for (const Shortcut& shortcut : kShortcuts) {
    auto* action = new QAction(QCoreApplication::translate("Shortcuts", shortcut.name), &window);
    action->setShortcut(QKeySequence(shortcut.keys));
    QObject::connect(action, &QAction::triggered, &window,
                     [&instruments, &fullScreen, act = shortcut.act] { act(instruments, fullScreen); });
    window.addAction(action);
  }
}
