/*
 * Turns a failed save into a Failed outcome whose message names the path and the reason.
 */
#include "take/save_outcome.h"

#include <QCoreApplication>

SaveOutcome failedToWrite(const QString& path, const QString& reason) {
  QString why = reason.trimmed();
  // The message adds its own full stop, so "Disk full." goes in as "Disk full".
  while (why.endsWith(u'.')) {
    why.chop(1);
  }
  return {SaveStatus::Failed,
          QCoreApplication::translate("SaveOutcome", "The take could not be saved as %1: %2.\nNothing was written "
                                                     "and the take is kept: free some space or choose another "
                                                     "folder, then save again.")
              .arg(path, why)};
}
