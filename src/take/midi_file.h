#pragma once
// A take as a Standard MIDI file: format 0, one track named "ZUMORI", channel 1, 960 ticks per
// quarter note at 120 beats per minute, so that no time moves by more than a quarter millisecond.
#include "take/save_outcome.h"
#include "take/take.h"
#include "take/take_score.h"

#include <QByteArray>
#include <QString>

#include <vector>

QByteArray midiFileBytes(const std::vector<ScoreEvent>& score);

// Writes the take to path whole or not at all: a file that was there stays as it was on failure.
SaveOutcome writeMidiFile(const QString& path, const TakeRecording& take);
