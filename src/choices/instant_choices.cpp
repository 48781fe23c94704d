/*
 * Reads and writes two choices, each under its own key, and falls back to hidden note names and
 * playing by letters.
 */
#include "choices/instant_choices.h"

namespace {

constexpr char kNoteNamesKey[] = "view/note-names";
constexpr char kKeysPlayKey[] = "keyboard/keys-play";

}  // namespace

bool loadNoteNamesShown(QSettings& store) {
  const QVariant value = store.value(QString::fromLatin1(kNoteNamesKey), false);
  return value.canConvert<bool>() && value.toBool();
}

void saveNoteNamesShown(QSettings& store, bool shown) { store.setValue(QString::fromLatin1(kNoteNamesKey), shown); }

KeysPlay loadKeysPlay(QSettings& store) {
  const std::string name = store.value(QString::fromLatin1(kKeysPlayKey)).toString().toStdString();
  // The name is looked up in kKeysPlayNames; a missing or unknown one gives no value, and value_or
  // supplies the default.
  return choiceNamed(kKeysPlayNames, name).value_or(KeysPlay::ByLetters);
}

void saveKeysPlay(QSettings& store, KeysPlay keys) {
  store.setValue(QString::fromLatin1(kKeysPlayKey), QString::fromLatin1(nameOf(kKeysPlayNames, keys)));
}
