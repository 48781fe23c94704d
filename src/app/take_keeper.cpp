/*
 * Connects the instrument's notes to files on disk. The take listens to the instrument from
 * construction to destruction, and a save works on a copy of it, so playing can go on. saveNow and
 * saveAs choose a path and hand it to saveTo, which writes MIDI on the spot or starts one worker
 * thread for audio. The worker never touches a widget: progress and outcome come back as queued
 * calls on this object's thread. Saves end in finish, which clears the saved part of the take,
 * shows the notice and emits saved.
 */
#include "app/take_keeper.h"

#include "take/midi_file.h"
#include "take/take_path.h"
#include "take/take_render.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QStringList>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kNoticeShown{5000};
constexpr int kNoticeMargin = 8;       // pixels from the window's edge
constexpr int kProgressSteps = 1000;   // the progress dialog's resolution
constexpr int kProgressDelayMs = 300;  // a short render finishes before its dialog would show

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// One entry for each format in the form the file dialog expects: a row with description "MIDI
// file" and suffix ".mid" becomes "MIDI file (*.mid)", and ";;" separates the entries.
QString filters() {
  QStringList list;
  for (const TakeFormatInfo& row : kTakeFormats) {
    list << QStringLiteral("%1 (*%2)").arg(QString::fromLatin1(row.description), QString::fromLatin1(row.suffix));
  }
  return list.join(QStringLiteral(";;"));
}

// The form a chosen file is saved in: by its suffix, else by the filter chosen (whose suffix the
// path then gets).
TakeFormat formatOf(QString& path, const QString& filter) {
  // The typed suffix wins over the filter and its case does not matter: with a ".mid" row,
  // "Song.MID" is taken as it stands.
  for (const TakeFormatInfo& row : kTakeFormats) {
    if (path.endsWith(QString::fromLatin1(row.suffix), Qt::CaseInsensitive)) {
      return row.format;
    }
  }
  for (const TakeFormatInfo& row : kTakeFormats) {
    if (filter.contains(QString::fromLatin1(row.suffix))) {
      path += QString::fromLatin1(row.suffix);
      return row.format;
    }
  }
  // Neither the path nor the filter names a known suffix, as when the dialog gives back no filter,
  // so the first row of the table decides.
  path += QString::fromLatin1(kTakeFormats.front().suffix);
  return kTakeFormats.front().format;
}

}  // namespace

TakeKeeper::TakeKeeper(QMainWindow& window, Instrument& instrument, std::function<void(const QString&)> tell,
                       std::function<QString()> soundFont)
    : window_(window), instrument_(instrument), tell_(std::move(tell)),
      soundFont_(std::move(soundFont)), notice_(new QLabel(&window)) {
  instrument_.addListener(take_, Hears::Everything);

  // Window-wide shortcuts: they work whichever control has the keyboard, and the keys never reach
  // the instrument as notes.
  auto* saveNowAction = new QAction(tr("Save what was played"), &window);
  saveNowAction->setObjectName(QStringLiteral("SaveTake"));
  saveNowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(saveNowAction, &QAction::triggered, this, &TakeKeeper::saveNow);
  window.addAction(saveNowAction);
  auto* saveAsAction = new QAction(tr("Save what was played as…"), &window);
  saveAsAction->setObjectName(QStringLiteral("SaveTakeAs"));
  saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  connect(saveAsAction, &QAction::triggered, this, &TakeKeeper::saveAs);
  window.addAction(saveAsAction);

  // Over the window, never taking the keyboard or a click from the instrument.
  notice_->setObjectName(QStringLiteral("TakeNotice"));
  notice_->setFocusPolicy(Qt::NoFocus);
  notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
  notice_->setWordWrap(true);
  notice_->setStyleSheet(QStringLiteral("QLabel { background: rgba(40, 40, 40, 220); color: white; padding: 6px; "
                                        "border-radius: 4px; }"));
  notice_->hide();
  noticeTimer_.setSingleShot(true);
  connect(&noticeTimer_, &QTimer::timeout, notice_, &QLabel::hide);
}

// The flag is set before the wait, so that a running render can stop early instead of holding up
// the close until it is done. The wait also keeps the worker from using cancel_ or this object
// after they are gone.
TakeKeeper::~TakeKeeper() {
  if (worker_) {
    cancel_ = true;
    worker_->wait();
  }
  // take_ is a member and is destroyed right after this body, so the instrument has to let go of
  // it first.
  instrument_.removeListener(take_);
}

QString TakeKeeper::notice() const { return notice_->isVisible() ? notice_->text() : QString(); }

void TakeKeeper::showNotice(const QString& text) {
  notice_->setText(text);
  // The width is fixed before adjustSize because the height of wrapped text depends on it. In a
  // window of 800 by 600 the label is 784 wide; if it then needs 40 in height, its top is at 600 -
  // 40 - 8 = 552.
  const int width = window_.width() - 2 * kNoticeMargin;
  notice_->setFixedWidth(width);
  notice_->adjustSize();
  notice_->move(kNoticeMargin, window_.height() - notice_->height() - kNoticeMargin);
  notice_->raise();
  notice_->show();
  // Starting a running timer begins its time again, so a new notice gets its full five seconds
  // whatever was left of the one before.
  noticeTimer_.start(kNoticeShown);
}

// Does not ask whether a render is running: a MIDI save needs no worker, so it works during one.
void TakeKeeper::saveNow() {
  if (!take_.hasNotes()) {
    showNotice(tr("Nothing has been played since the last save: nothing to save."));
    emit saved(SaveStatus::NothingToSave, {});
    return;
  }
  const TakePath where = newTakePath(TakeFormat::Midi);
  if (where.path.isEmpty()) {
    // No file was tried, so the path and the copy are empty; the Failed branch of finish reads
    // neither of them for its message and leaves the take alone.
    finish({SaveStatus::Failed, where.error}, {}, {});
    return;
  }
  saveTo(where.path, TakeFormat::Midi);
}

void TakeKeeper::saveAs() {
  // Asked before the dialog opens, so that the player does not choose a file in vain. MIDI is
  // refused here too, since the form is not known yet.
  if (rendering()) {
    showNotice(tr("A take is still being saved."));
    return;
  }
  if (!take_.hasNotes()) {
    showNotice(tr("Nothing has been played since the last save: nothing to save."));
    emit saved(SaveStatus::NothingToSave, {});
    return;
  }
  const TakePath suggested = newTakePath(TakeFormat::Midi);
  QString filter;
  QString path = QFileDialog::getSaveFileName(&window_, tr("Save what was played"),
                                              suggested.path.isEmpty() ? QDir::homePath() : suggested.path,
                                              filters(), &filter);
  // An empty path means the dialog was dismissed: no notice is shown and saved is not emitted.
  if (path.isEmpty()) {
    return;
  }
  // saveTo takes the path by reference, so it sees the suffix that formatOf may have added.
  saveTo(path, formatOf(path, filter));
}

void TakeKeeper::saveTo(const QString& path, TakeFormat format) {
  const TakeRecording copy = take_.recording();
  if (format == TakeFormat::Midi) {
    finish(writeMidiFile(path, copy), path, copy);
    return;
  }
  // There is one worker_ slot, and replacing it would destroy a QThread that is still running,
  // which Qt treats as fatal. saveTo can be called without going through saveAs, so the check
  // stands here as well.
  if (rendering()) {
    showNotice(tr("A take is still being saved."));
    return;
  }
  // Cleared before the worker starts, or a cancel left from an earlier render would stop this one
  // at once.
  cancel_ = false;
  progress_ = new QProgressDialog(tr("Rendering %1…").arg(fileName(path)), tr("Cancel"), 0, kProgressSteps, &window_);
  progress_->setWindowModality(Qt::NonModal);  // playing goes on meanwhile
  progress_->setAttribute(Qt::WA_ShowWithoutActivating);
  progress_->setAttribute(Qt::WA_DeleteOnClose);
  progress_->setMinimumDuration(kProgressDelayMs);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, this, [this] { cancel_ = true; });

  // Called on the worker thread, so the dialog is updated through a queued call. A done of 0.25
  // sets the bar to 250 of 1000.
  const RenderControl control{[this](double done) {
                                QMetaObject::invokeMethod(
                                    this,
                                    [this, done] {
                                      // The dialog deletes itself when closed, and an update may
                                      // still be queued then; the QPointer is null by that time.
                                      if (progress_) {
                                        progress_->setValue(int(done * kProgressSteps));
                                      }
                                    },
                                    Qt::QueuedConnection);
                              },
                              &cancel_};
  // The captures are copies because saveTo returns long before the render ends. soundFont_ is
  // called here, on the calling thread, so a SoundFont chosen later does not affect this render.
  worker_.reset(QThread::create([this, path, format, copy, control, soundFont = soundFont_()] {
    const SaveOutcome outcome = renderTake(path, copy, format, control, soundFont);
    QMetaObject::invokeMethod(
        this,
        [this, outcome, path, copy] {
          // The outcome is posted from inside the thread, which may still be running its last
          // steps. It must have ended before the QThread is deleted.
          worker_->wait();
          // Released before finish, so that rendering() is already false for whoever handles saved
          // and a new render can start from there.
          worker_.reset();
          if (progress_) {
            progress_->close();
          }
          finish(outcome, path, copy);
        },
        Qt::QueuedConnection);
  }));
  worker_->start();
}

// Common end of a save, on this object's thread. Only Saved removes anything from the take; after
// the other outcomes the notes are still there for another try.
void TakeKeeper::finish(const SaveOutcome& outcome, const QString& path, const TakeRecording& copy) {
  switch (outcome.status) {
  case SaveStatus::Saved:
    // Given the copy that was written, not simply emptied, because notes may have been added to
    // the take during a render.
    take_.clearThrough(copy);
    showNotice(copy.dropped == 0
                   ? tr("Saved what was played as %1").arg(QDir::toNativeSeparators(path))
                   : tr("Saved what was played as %1. It was a long take: its first %2 events had already "
                        "been let go of.")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(copy.dropped));
    break;
  case SaveStatus::NothingToSave:
    showNotice(tr("Nothing has been played since the last save: nothing to save."));
    break;
  case SaveStatus::Cancelled:
    showNotice(tr("Saving was cancelled; nothing was written."));
    break;
  case SaveStatus::Failed:
    showNotice(tr("Nothing was saved: the take is kept, see the message."));
    tell_(outcome.message);
    break;
  }
  // Emitted last, when the take and the notice already show the result.
  emit saved(outcome.status, path);
}
