/*
 * Turns window-wide shortcuts and dropped files into calls on the playback. The constructor makes
 * an action for each row of a table and installs the keeper as the window's event filter. A file
 * from the dialog and a file from a drop both end in playback_.open. Speed, repeat and activity
 * are not kept here but read from playback_ when a command needs them.
 */
#include "app/playback_keeper.h"

#include "take/take_path.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMimeData>
#include <QUrl>

#include <array>

namespace {

// A row holds one key combination, so a command with two keys takes two rows under different
// object names, as Ctrl+Return and Ctrl+Enter do.
struct Shortcut {
  const char* objectName;
  // Only marked for translation in the table; the constructor's tr looks it up when the action is
  // made.
  const char* text;
  QKeyCombination keys;
  void (PlaybackKeeper::*act)();
};

const std::array<Shortcut, 8>& shortcuts() {
  static const std::array<Shortcut, 8> table{{
      {"OpenMidiFile", QT_TRANSLATE_NOOP("PlaybackKeeper", "Open a MIDI file…"), Qt::CTRL | Qt::Key_O,
       &PlaybackKeeper::openWithDialog},
      // Not Ctrl with a letter: played at random, those must leave the pads to the player.
      {"PlayTake", QT_TRANSLATE_NOOP("PlaybackKeeper", "Play back what was played; pause; resume"),
       Qt::CTRL | Qt::Key_Return, &PlaybackKeeper::playTakeOrPause},
      {"PlayTakeEnter", QT_TRANSLATE_NOOP("PlaybackKeeper", "Play back what was played; pause; resume"),
       Qt::CTRL | Qt::Key_Enter, &PlaybackKeeper::playTakeOrPause},
      {"StopPlayback", QT_TRANSLATE_NOOP("PlaybackKeeper", "Stop playing back"), Qt::CTRL | Qt::Key_Period,
       &PlaybackKeeper::stop},
      {"LoopPlayback", QT_TRANSLATE_NOOP("PlaybackKeeper", "Loop the piece"), Qt::CTRL | Qt::Key_L,
       &PlaybackKeeper::toggleLoop},
      {"PlaybackSlower", QT_TRANSLATE_NOOP("PlaybackKeeper", "Play back slower"), Qt::CTRL | Qt::Key_Minus,
       &PlaybackKeeper::slower},
      {"PlaybackFaster", QT_TRANSLATE_NOOP("PlaybackKeeper", "Play back faster"), Qt::CTRL | Qt::Key_Plus,
       &PlaybackKeeper::faster},
      // Plus without Shift on most keyboards.
      {"PlaybackFasterEqual", QT_TRANSLATE_NOOP("PlaybackKeeper", "Play back faster"), Qt::CTRL | Qt::Key_Equal,
       &PlaybackKeeper::faster},
  }};
  return table;
}

// Gives the path when the drag carries exactly one local file whose name fits midiPatterns, else
// an empty string: for null data, two files or a web address. Only the name is tested, and
// QDir::match ignores case, so SONG.MID passes and song.txt does not.
QString droppedMidiFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile()) {
    return {};
  }
  const QString path = data->urls().front().toLocalFile();
  return QDir::match(PlaybackKeeper::midiPatterns(), QFileInfo(path).fileName()) ? path : QString();
}

}  // namespace

const QStringList& PlaybackKeeper::midiPatterns() {
  static const QStringList patterns{QStringLiteral("*.mid"), QStringLiteral("*.midi"), QStringLiteral("*.kar")};
  return patterns;
}

PlaybackKeeper::PlaybackKeeper(QMainWindow& window, Playback& playback, TakeKeeper& takes)
    : QObject(&window), window_(window), playback_(playback), takes_(takes) {
  for (const Shortcut& row : shortcuts()) {
    auto* action = new QAction(tr(row.text), &window);
    action->setObjectName(QString::fromLatin1(row.objectName));
    action->setShortcut(QKeySequence(row.keys));
    connect(action, &QAction::triggered, this, row.act);
    // A shortcut works only once its action belongs to a widget; on the window it answers
    // whichever child has the focus.
    window.addAction(action);
  }
  window.setAcceptDrops(true);
  window.installEventFilter(this);
}

void PlaybackKeeper::openWithDialog() {
  // Not modal: the instrument plays on while the player looks for a file. Made once and kept, so
  // that a Ctrl+O after the first opens at once, with nothing of it read again.
  if (!dialog_) {
    dialog_ = new QFileDialog(&window_, tr("Open a MIDI file"), QString(),
                              tr("MIDI files (%1)").arg(midiPatterns().join(QLatin1Char(' '))));
    dialog_->setObjectName(QStringLiteral("OpenMidiFileDialog"));
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setWindowModality(Qt::NonModal);
    connect(dialog_, &QFileDialog::fileSelected, &playback_, [this](const QString& path) { playback_.open(path); });
  }
  // The folder is set only while the dialog is hidden, so Ctrl+O with it open brings it forward
  // without losing the place the player has browsed to. The home folder stands in while the take
  // folder does not exist.
  if (!dialog_->isVisible()) {
    const QString folder = takeFolder();
    dialog_->setDirectory(QFileInfo(folder).isDir() ? folder : QDir::homePath());
  }
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

void PlaybackKeeper::playTakeOrPause() {
  if (playback_.active()) {
    playback_.pauseOrResume();
    return;
  }
  playback_.playTake(takes_.take().recording());
}

void PlaybackKeeper::stop() { playback_.stop(); }

void PlaybackKeeper::slower() { playback_.setSpeed(playback_.speed() - Playback::kSpeedStep); }

void PlaybackKeeper::faster() { playback_.setSpeed(playback_.speed() + Playback::kSpeedStep); }

void PlaybackKeeper::toggleLoop() {
  // Repeat::Once turns to Forever, and any other value goes back to Once.
  playback_.setRepeat(playback_.repeat() == Repeat::Once ? Repeat::Forever : Repeat::Once);
}

bool PlaybackKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_) {
    return false;
  }
  if (event->type() == QEvent::DragEnter) {
    auto* enter = static_cast<QDragEnterEvent*>(event);
    // Qt sends the later drop only to a widget that accepted the drag as it entered. Data that
    // does not fit is left to the window's own handling.
    if (!droppedMidiFile(enter->mimeData()).isEmpty()) {
      enter->acceptProposedAction();
      return true;
    }
    return false;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    // Nothing is kept from the enter event: the path is worked out afresh from the drop's own
    // data.
    if (const QString path = droppedMidiFile(drop->mimeData()); !path.isEmpty()) {
      drop->acceptProposedAction();
      playback_.open(path);
      return true;
    }
  }
  return false;
}
