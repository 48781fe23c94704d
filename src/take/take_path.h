#pragma once
// Where Ctrl+S puts a take: the player's music folder, subfolder ZUMORI, named by the date and time,
// never over a file that is already there.
#include "take/take_format.h"

#include <QDateTime>
#include <QString>

struct TakePath {
  QString path;   // empty when the folder could not be made
  QString error;  // why not, in words for the player
};

// The folder takes are saved in: ZUMORI in the player's music folder (or home). Not made here.
QString takeFolder();

// Makes the folder when it is missing. A name already taken gets " (2)", " (3)" and so on.
TakePath newTakePath(TakeFormat format, const QDateTime& when = QDateTime::currentDateTime());
