#pragma once
// The speed a piece plays back at, for practising, remembered with the preferences but kept apart
// from the preferences window's choices: it changes from the playback strip and its keys, at once.
#include <QSettings>

// Percent of the piece's own tempo, 50..150; 100 when none is remembered or it is out of range.
int loadPlaybackSpeed(QSettings& store);
void savePlaybackSpeed(QSettings& store, int percent);
