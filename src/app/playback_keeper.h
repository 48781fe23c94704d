#pragma once
// The player's ways to hear something again: Ctrl+O opens a MIDI file (a dialog in the take
// folder), a MIDI file dropped on the window plays, Ctrl+Return plays the take back and then pauses
// and resumes, Ctrl+. stops, Ctrl+L loops, Ctrl+- and Ctrl++ change the speed. Window-wide shortcuts,
// so that they work whichever control has the keyboard and never play a note.
#include "app/take_keeper.h"
#include "playback/playback.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>

class PlaybackKeeper : public QObject {
  Q_OBJECT
public:
  PlaybackKeeper(QMainWindow& window, Playback& playback, TakeKeeper& takes);

  // The file names a MIDI file may have, for the dialog and for drops.
  static const QStringList& midiPatterns();

  // Ctrl+O.
  void openWithDialog();
  // Ctrl+Return: with nothing playing, the take; else pause or resume.
  void playTakeOrPause();
  void stop();
  void slower();
  void faster();
  void toggleLoop();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<class QFileDialog> dialog_;  // made at the first Ctrl+O, a child of the window
  QMainWindow& window_;
  Playback& playback_;
  TakeKeeper& takes_;
};
