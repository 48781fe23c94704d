#pragma once
// The thin strip under the instrument while something plays back: what plays (the file's name or
// "take"), the time played and the whole, the speed (50 % to 150 %, a slider of its own) and the
// loop. It shows only while a piece plays or is paused, below the controls, so it never covers
// them; it takes no focus from playing, and every part has an accessible name and value.
#include "playback/playback.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

class PlaybackStrip : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 28;

  PlaybackStrip(Playback& playback, QWidget* parent = nullptr);

signals:
  // Shown or hidden: the window makes room for it, or gives it back.
  void shownOrHidden();

private:
  void refresh();
  void refreshTime();

  Playback& playback_;
  QLabel* title_;
  QLabel* time_;
  QSlider* speed_;
  QLabel* speedText_;
  QToolButton* loop_;
  QTimer clock_;
};
