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

// Puts the control design describes (already built) at its place in content scaled by scale, its
// text with it: 1 is the catalogue's own size. A round pad's hit area follows its size.
void placeControl(const ControlSpec& design, QWidget& content, double scale);
