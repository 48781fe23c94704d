/*
 * Keeps one yes-or-no setting under its own key; a value that cannot convert to bool reads as
 * false.
 */
#include "choices/note_names.h"

namespace {

constexpr char kKey[] = "view/note-names";

}  // namespace

bool loadNoteNamesShown(QSettings& store) {
  const QVariant value = store.value(QString::fromLatin1(kKey), false);
  return value.canConvert<bool>() && value.toBool();
}

void saveNoteNamesShown(QSettings& store, bool shown) { store.setValue(QString::fromLatin1(kKey), shown); }
