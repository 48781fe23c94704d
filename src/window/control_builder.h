#pragma once
// Makes the window's controls from the catalogue, each of its kind, at its place, with its look, in
// creation order, so that Qt stacks them as the catalogue says.
#include "core/note_player.h"
#include "window/catalogue.h"

#include <QWidget>

// Makes the control design describes inside content (inside another key, for a nested key). The
// NotePlayer control stands for player. keys receives the key presses of the controls that would
// otherwise take them for themselves.
void buildControl(const ControlSpec& design, QWidget& content, NotePlayer& player, QObject& keys);
