#pragma once
// Whether the pads and piano keys show their note names, remembered with the preferences but kept
// apart from the preferences window's choices: it changes from a shortcut as well, at once.
#include <QSettings>

// Off when nothing is remembered, or what is cannot be read.
bool loadNoteNamesShown(QSettings& store);
void saveNoteNamesShown(QSettings& store, bool shown);
