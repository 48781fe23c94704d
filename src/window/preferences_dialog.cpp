/*
 * Builds the preferences window and carries a choice two ways: into the stored preferences, and
 * out through a function or signal that makes it take effect now. The output, MIDI and own-sound
 * controls change preferences_, call remember() and then call the function they were given, if
 * there is one. A SoundFont takes a longer path: a worker thread checks the file, and
 * takeSoundFont, back on the window's thread, keeps or refuses it. The note names box and the list
 * for the computer keys store nothing here, as the main window holds those two settings.
 */
#include "window/preferences_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <functional>

namespace {

// The item that leads to a file dialog carries no path.
const QString kOtherFile;

// One row of a choice list. The label is the untranslated text, which lets the tables be
// constexpr; say() translates it when the list is filled.
template <typename Choice>
struct Shown {
  Choice choice;
  const char* label;
};

// The order of the rows is the order in the list, and choiceList turns a picked index straight
// back into a row.
constexpr std::array<Shown<MidiBackend>, 4> kMidiBackendLabels{{
    {MidiBackend::Auto, QT_TRANSLATE_NOOP("PreferencesDialog", "Automatic")},
    {MidiBackend::Alsa, QT_TRANSLATE_NOOP("PreferencesDialog", "ALSA")},
    {MidiBackend::Jack, QT_TRANSLATE_NOOP("PreferencesDialog", "JACK")},
    {MidiBackend::None, QT_TRANSLATE_NOOP("PreferencesDialog", "None")},
}};

constexpr std::array<Shown<KeysPlay>, 2> kKeysPlayLabels{{
    {KeysPlay::ByLetters, QT_TRANSLATE_NOOP("PreferencesDialog", "By the letters they type")},
    {KeysPlay::ByPlace, QT_TRANSLATE_NOOP("PreferencesDialog", "By their place on the keyboard, as on a US one")},
}};

// The context has to be the one named in QT_TRANSLATE_NOOP above, or the lookup finds nothing and
// the English text shows.
QString say(const char* text) { return QCoreApplication::translate("PreferencesDialog", text); }

// A list of the choices; picking one stores it through choose and remembers the preferences.
template <typename Choice, std::size_t Count>
QComboBox* choiceList(const std::array<Shown<Choice>, Count>& labels, Choice current, QWidget* parent,
                      std::function<void(Choice)> choose) {
  auto* list = new QComboBox(parent);
  for (const auto& row : labels) {
    list->addItem(say(row.label));
    // The item just added is the last, so its index is count() - 1. If no row equals current, the
    // list stays on its first item.
    if (row.choice == current) {
      list->setCurrentIndex(list->count() - 1);
    }
  }
  // activated comes only from the player's own pick, not from setCurrentIndex, so filling the list
  // or showing a value stores nothing. Index 2 of the MIDI list, for example, gives labels[2],
  // which is Jack.
  QObject::connect(list, &QComboBox::activated, parent,
                   [labels, choose](int index) { choose(labels[static_cast<std::size_t>(index)].choice); });
  return list;
}

QString describe(const SoundFontFile& file) {
  // Both values go in with one arg call, so a "%2" inside a file's name is left as it is.
  return say("%1 (%2)").arg(file.name, QLocale().formattedDataSize(file.bytes));
}

}  // namespace

// The store has to be open before the preferences are read from it, and both come before
// buildSoundFonts, which shows the stored choice. With no files in places, value(0) makes the
// default an empty path.
PreferencesDialog::PreferencesDialog(const SoundFontPlaces& places, QWidget* parent)
    : QDialog(parent),
      store_(openPreferences()),
      preferences_(loadPreferences(*store_).preferences),
      defaultSoundFont_(places.files.value(0)),
      soundFonts_(new QComboBox(this)),
      soundFontMessage_(new QLabel(this)) {
  setObjectName("PreferencesDialog");
  setWindowTitle(tr("ZUMORI Preferences"));
  setModal(false);
  buildSoundFonts(places);
  soundFontMessage_->setWordWrap(true);
  output_ = new OutputSection(preferences_.audioDriver, preferences_.audioDevice,
                              [this](AudioDriver driver, const QString& device) {
                                preferences_.audioDriver = driver;
                                preferences_.audioDevice = device;
                                remember();
                                // An empty std::function throws when called, hence the test. The
                                // member is read at the moment of the choice, so a function set
                                // after construction is used too.
                                if (applyOutput_) {
                                  applyOutput_(driver, device);
                                }
                              },
                              this);
  midiBackends_ = choiceList<MidiBackend>(kMidiBackendLabels, preferences_.midi, this, [this](MidiBackend midi) {
    preferences_.midi = midi;
    remember();
    if (applyMidi_) {
      applyMidi_(midi);
    }
  });
  midiBackends_->setObjectName("MidiBackends");
  ownSound_ = new QCheckBox(tr("Sound through ZUMORI's own synthesiser"), this);
  ownSound_->setObjectName("OwnSound");
  // Set before the connection below, so that showing the stored value does not count as a tick.
  ownSound_->setChecked(preferences_.ownSound == OwnSound::On);
  connect(ownSound_, &QCheckBox::toggled, this, [this](bool on) {
    preferences_.ownSound = on ? OwnSound::On : OwnSound::Off;
    remember();
    if (applyOwnSound_) {
      applyOwnSound_(preferences_.ownSound);
    }
  });

  noteNames_ = new QCheckBox(tr("Show the &note names on the pads and keys"), this);
  noteNames_->setObjectName("NoteNames");
  // The window's to keep: it tells the list what it plays by, and hears the player's pick.
  keysPlay_ = choiceList<KeysPlay>(kKeysPlayLabels, KeysPlay::ByLetters, this,
                                   [this](KeysPlay keys) { emit keysPlayChosen(keys); });
  keysPlay_->setObjectName("KeysPlay");

  auto* form = new QFormLayout;
  form->addRow(tr("&SoundFont:"), soundFonts_);
  form->addRow(QString(), soundFontMessage_);
  form->addRow(tr("&Audio output:"), output_);
  form->addRow(tr("&MIDI:"), midiBackends_);
  form->addRow(QString(), ownSound_);
  form->addRow(QString(), noteNames_);
  form->addRow(tr("Computer &keys play:"), keysPlay_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so a click on it arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  // A player needs to know that nothing waits for the next start.
  auto* when = new QLabel(tr("Every choice applies at once and is remembered for the next start."), this);
  when->setWordWrap(true);
  layout->addWidget(when);
  layout->addWidget(buttons);
}

// A check still running is waited for: it takes a moment, as samples load only when played.
void PreferencesDialog::showKeysPlay(KeysPlay keys) {
  // A row's place in the table is its index in the list. Setting the index from code raises no
  // activated, so keysPlayChosen is not sent back to the window.
  for (std::size_t i = 0; i < kKeysPlayLabels.size(); ++i) {
    if (kKeysPlayLabels[i].choice == keys) {
      keysPlay_->setCurrentIndex(static_cast<int>(i));
    }
  }
}

void PreferencesDialog::showOwnSound(OwnSound sound) {
  // setChecked raises toggled even from code, which would store this run's state as the player's
  // choice and apply it again.
  const QSignalBlocker quiet(ownSound_);
  ownSound_->setChecked(sound == OwnSound::On);
}

PreferencesDialog::~PreferencesDialog() {
  // Destroying a std::thread that is still joinable ends the program. The worker also uses this
  // object, so it has to finish before the members go; a result still queued for the dialog is
  // dropped with it.
  if (checker_.joinable()) {
    checker_.join();
  }
}

void PreferencesDialog::buildSoundFonts(const SoundFontPlaces& places) {
  soundFonts_->setObjectName("SoundFonts");
  for (const SoundFontFile& file : findSoundFonts(places)) {
    // The path travels as the item's data, where soundFontPicked and findData look for it.
    soundFonts_->addItem(describe(file), file.path);
  }
  soundFonts_->addItem(tr("Other file…"), kOtherFile);
  showChosenSoundFont();
  connect(soundFonts_, &QComboBox::activated, this, &PreferencesDialog::soundFontPicked);
}

void PreferencesDialog::soundFontPicked(int index) {
  const QString path = soundFonts_->itemData(index).toString();
  if (path != kOtherFile) {
    chooseSoundFontFile(path);
    return;
  }
  // The pick has already moved the list to "Other file…". Moving it back keeps the SoundFont in
  // use on show, also when the file dialog is cancelled.
  showChosenSoundFont();
  // Not modal, so that the instrument plays on while the player looks for the file.
  auto* files = new QFileDialog(this, tr("Other SoundFont"), QDir::homePath(), tr("SoundFonts (*.sf2 *.sf3 *.dls)"));
  files->setAttribute(Qt::WA_DeleteOnClose);
  files->setFileMode(QFileDialog::ExistingFile);
  files->setWindowModality(Qt::NonModal);
  connect(files, &QFileDialog::fileSelected, this, &PreferencesDialog::chooseSoundFontFile);
  files->show();
}

void PreferencesDialog::chooseSoundFontFile(const QString& path) {
  soundFontMessage_->setText(tr("Checking %1…").arg(QFileInfo(path).fileName()));
  // Assigning to a joinable thread would end the program, so an earlier check is waited for. Its
  // result is already queued and is handled before the new one: after picking A and then B, B is
  // taken last.
  if (checker_.joinable()) {
    checker_.join();
  }
  checker_ = std::thread([this, path] {
    const SoundFontCheck check = checkSoundFont(path);
    // Widgets may be touched only on their own thread, so the result is queued to the dialog's
    // event loop, with copies of path and check.
    QMetaObject::invokeMethod(this, [this, path, check] { takeSoundFont(path, check); }, Qt::QueuedConnection);
  });
}

void PreferencesDialog::takeSoundFont(const QString& path, const SoundFontCheck& check) {
  if (!check.problem.isEmpty()) {
    soundFontMessage_->setText(tr("%1\nThe SoundFont chosen before stays.").arg(check.problem));
    showChosenSoundFont();
    emit soundFontChecked(path, check.problem);
    return;
  }
  // The default is stored as no path, which showChosenSoundFont reads as whatever the default is
  // in that run.
  preferences_.soundFont = path == defaultSoundFont_ ? QString() : path;
  remember();
  // A file new to the list goes in just before "Other file…", which stays last: with four items it
  // is inserted at index 3. This comes before showChosenSoundFont, which has to find it.
  if (soundFonts_->findData(path) < 0) {
    soundFonts_->insertItem(soundFonts_->count() - 1, describe({path, soundFontName(path), QFileInfo(path).size()}),
                            path);
  }
  showChosenSoundFont();
  if (applySoundFont_) {
    applySoundFont_(path);
  }
  const QString playsWith =
      applySoundFont_ ? tr("ZUMORI plays with %1 now.") : tr("ZUMORI plays with %1 from the next start.");
  soundFontMessage_->setText(playsWith.arg(soundFontName(path)));
  emit soundFontChecked(path, {});
}

// A path missing from the list gives -1 from findData, and the first item shows instead.
void PreferencesDialog::showChosenSoundFont() {
  const QString chosen = preferences_.soundFont.isEmpty() ? defaultSoundFont_ : preferences_.soundFont;
  const int index = soundFonts_->findData(chosen);
  soundFonts_->setCurrentIndex(index >= 0 ? index : 0);
}

void PreferencesDialog::remember() { savePreferences(*store_, preferences_); }

// Just above the Close button, the last in the layout.
void PreferencesDialog::addSection(QWidget* section) {
  // The constructor's layout holds the form, the note and the buttons, so the first section goes
  // in at index 2 and the next at 3, below it. The buttons have to stay last for this to work.
  auto* sections = qobject_cast<QBoxLayout*>(layout());
  sections->insertWidget(sections->count() - 1, section);
}
