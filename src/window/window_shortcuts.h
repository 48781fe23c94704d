#pragma once
// The window's keys besides playing, so that a player without a mouse reaches everything: one
// opens the instrument list (arrows and Enter choose, Escape closes), one toggles full screen, one
// opens the preferences, one shows or hides the note names.
#include <functional>

class FullScreen;
class QComboBox;
class QMainWindow;

struct ShortcutTargets {
  QComboBox& instruments;
  FullScreen& fullScreen;
  std::function<void()> openPreferences;
  std::function<void()> toggleNoteNames;
};

void addWindowShortcuts(QMainWindow& window, const ShortcutTargets& targets);
