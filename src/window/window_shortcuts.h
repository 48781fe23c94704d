#pragma once
// The window's keys besides playing, so that a player without a mouse reaches everything: one
// opens the instrument list (arrows and Enter choose, Escape closes), one toggles full screen.
class FullScreen;
class QComboBox;
class QMainWindow;

void addWindowShortcuts(QMainWindow& window, QComboBox& instruments, FullScreen& fullScreen);
