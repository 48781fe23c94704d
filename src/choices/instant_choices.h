#pragma once
// Choices remembered with the preferences but kept apart from the preferences window's own: each
// applies at once, from a shortcut or the window, and is saved under a key of its own as it changes.
#include "play/keyboard.h"

#include <QSettings>

// Whether the pads and piano keys show their note names. Off when nothing is remembered, or what
// is cannot be read.
bool loadNoteNamesShown(QSettings& store);
void saveNoteNamesShown(QSettings& store, bool shown);

// How the computer keys play. By letters when nothing is remembered, or what is is not a name this
// version knows.
KeysPlay loadKeysPlay(QSettings& store);
void saveKeysPlay(QSettings& store, KeysPlay keys);
