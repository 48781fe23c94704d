#pragma once
// What became of saving a take, in words for the person at the instrument when it failed.
#include <QString>

enum class SaveStatus { Saved, NothingToSave, Cancelled, Failed };

struct SaveOutcome {
  SaveStatus status;
  QString message;  // what failed and what to do, when it failed; empty otherwise
};

// A failure to write path, with the system's reason; the take is still there to save again.
SaveOutcome failedToWrite(const QString& path, const QString& reason);
