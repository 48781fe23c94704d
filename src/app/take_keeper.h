#pragma once
// Keeps what is played and saves it: listens to every note of the instrument, saves the take as a
// MIDI file at once on Ctrl+S, and on Ctrl+Shift+S asks where and in which form, rendering audio
// on a worker thread behind a progress dialog that can be cancelled. A short notice in the window
// says what happened, without taking the keyboard from the instrument.
#include "play/instrument.h"
#include "take/save_outcome.h"
#include "take/take.h"
#include "take/take_format.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class TakeKeeper : public QObject {
  Q_OBJECT
public:
  // tell shows a failure the player should read in full; soundFont gives the live sound's, which
  // the player may change while playing.
  TakeKeeper(QMainWindow& window, Instrument& instrument, std::function<void(const QString&)> tell,
             std::function<QString()> soundFont);
  ~TakeKeeper() override;

  Take& take() { return take_; }

  // Ctrl+S: the take as a MIDI file in the music folder, named by the time.
  void saveNow();
  // Ctrl+Shift+S: asks where and in which form.
  void saveAs();
  // Saves a copy of the take to path: a MIDI file at once, audio on a worker thread.
  void saveTo(const QString& path, TakeFormat format);

  // True while an audio render runs.
  bool rendering() const { return worker_ != nullptr; }
  // The notice shown last; empty when none shows.
  QString notice() const;
  // Shows a line in the window's notice for a few seconds, over the window's foot.
  void showNotice(const QString& text);

signals:
  // A save (or an attempt) has finished, with what became of it.
  void saved(SaveStatus status, const QString& path);

private:
  void finish(const SaveOutcome& outcome, const QString& path, const TakeRecording& copy);

  QMainWindow& window_;
  Instrument& instrument_;
  std::function<void(const QString&)> tell_;
  std::function<QString()> soundFont_;
  Take take_;
  QLabel* notice_;
  QTimer noticeTimer_;
  QPointer<QProgressDialog> progress_;
  std::unique_ptr<QThread> worker_;
  std::atomic<bool> cancel_ = false;
};
