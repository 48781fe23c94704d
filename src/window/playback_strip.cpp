/*
 * Shows the title, time, speed and loop setting of the playback, and hands the player's changes of
 * speed and loop back to it. The Playback object holds the real values: the slider and button only
 * call its setters, and its changed signal runs refresh, which writes the values into the widgets
 * with their signals blocked. A clock updates the time between those signals while the strip is
 * up.
 */
#include "window/playback_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int kPercent = 100;
constexpr int kSpeedStepPercent = 10;
constexpr int kSliderWidth = 140;
constexpr int kMargin = 8;
constexpr std::chrono::milliseconds kClockEvery{250};

QString minutesAndSeconds(std::chrono::microseconds time) {
  // The cast drops the part of a second: 125.9 seconds count as 125 and read 2:05. Hours are not
  // split off, so 3725 seconds read 62:05.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

PlaybackStrip::PlaybackStrip(Playback& playback, QWidget* parent)
    : QWidget(parent), playback_(playback), title_(new QLabel(this)), time_(new QLabel(this)),
      speed_(new QSlider(Qt::Horizontal, this)), speedText_(new QLabel(this)), loop_(new QToolButton(this)) {
  setObjectName(QStringLiteral("PlaybackStrip"));
  setFixedHeight(kHeight);
  // Makes Qt paint the Window colour set below; a plain child widget otherwise lets its parent
  // show through.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(40, 40, 40));
  colours.setColor(QPalette::WindowText, Qt::white);
  colours.setColor(QPalette::ButtonText, Qt::white);
  setPalette(colours);

  title_->setObjectName(QStringLiteral("PlaybackTitle"));
  title_->setAccessibleName(tr("Playing back"));
  time_->setObjectName(QStringLiteral("PlaybackTime"));
  time_->setAccessibleName(tr("Time played"));
  speed_->setObjectName(QStringLiteral("PlaybackSpeed"));
  speed_->setAccessibleName(tr("Playback speed"));
  speed_->setRange(int(Playback::kSlowest * kPercent), int(Playback::kFastest * kPercent));
  speed_->setSingleStep(kSpeedStepPercent);
  speed_->setPageStep(kSpeedStepPercent);
  speed_->setFixedWidth(kSliderWidth);
  speedText_->setObjectName(QStringLiteral("PlaybackSpeedText"));
  loop_->setObjectName(QStringLiteral("PlaybackLoop"));
  loop_->setText(tr("Loop"));
  loop_->setAccessibleName(tr("Loop the piece"));
  loop_->setCheckable(true);
  loop_->setAutoRaise(true);
  // Never the keyboard's: every key plays the instrument while the strip shows.
  for (QWidget* part : std::initializer_list<QWidget*>{this, title_, time_, speed_, speedText_, loop_}) {
    part->setFocusPolicy(Qt::NoFocus);
  }

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kMargin, 0, kMargin, 0);
  row->addWidget(title_, 1);
  row->addWidget(time_);
  row->addSpacing(kMargin);
  row->addWidget(speed_);
  row->addWidget(speedText_);
  row->addWidget(loop_);

  connect(speed_, &QSlider::valueChanged, this,
          [this](int percent) { playback_.setSpeed(double(percent) / kPercent); });
  connect(loop_, &QToolButton::toggled, this,
          [this](bool on) { playback_.setRepeat(on ? Repeat::Forever : Repeat::Once); });
  connect(&playback_, &Playback::changed, this, &PlaybackStrip::refresh);
  clock_.setInterval(kClockEvery);
  connect(&clock_, &QTimer::timeout, this, &PlaybackStrip::refreshTime);
  // Qt shows a child along with its parent unless the child was hidden explicitly. From here on
  // refresh decides.
  hide();
  refresh();
}

void PlaybackStrip::refresh() {
  // Rounded rather than cut: 0.57 * 100 comes out just under 57 in doubles and would be cut to 56.
  const int percent = int(std::lround(playback_.speed() * kPercent));
  // Unblocked, writing the values below would send them straight back to the playback through
  // setSpeed and setRepeat.
  const QSignalBlocker quietSpeed(speed_);
  const QSignalBlocker quietLoop(loop_);
  speed_->setValue(percent);
  speedText_->setText(QStringLiteral("%1 %").arg(percent));
  speed_->setAccessibleDescription(speedText_->text());
  loop_->setChecked(playback_.repeat() == Repeat::Forever);
  title_->setText(playback_.state() == SongState::Paused ? tr("%1 (paused)").arg(playback_.title())
                                                         : playback_.title());
  refreshTime();
  const bool showing = playback_.active();
  // While the strip already matches the playback, the clock is left running undisturbed and
  // shownOrHidden stays silent.
  if (showing != isVisible()) {
    setVisible(showing);
    if (showing) {
      clock_.start();
    } else {
      clock_.stop();
    }
    emit shownOrHidden();
  }
}

// Kept apart from refresh so that the clock, four times a second, touches only the time and not
// the slider or the title.
void PlaybackStrip::refreshTime() {
  time_->setText(QStringLiteral("%1 / %2").arg(minutesAndSeconds(playback_.position()),
                                               minutesAndSeconds(playback_.length())));
  time_->setAccessibleDescription(time_->text());
}
