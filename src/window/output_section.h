#pragma once
// The audio output part of the preferences window: the driver the player chooses (remembered, for
// the next start), the device, and the output in use with the latency it actually has.
#include "platform/sound_choices.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;

// What the note player says of its output: which one, in words, and its latency. The application
// hands in where to read it, so that the window knows nothing of the player behind it.
struct OutputInUse {
  QString description;              // "none" while no output is open
  std::optional<double> latencyMs;  // nothing until the output first played
};
using OutputInUseSource = std::function<OutputInUse()>;

class OutputSection : public QWidget {
  Q_OBJECT
public:
  // How often the output in use is read again while the section shows: the output may move to a
  // larger buffer, or be lost and come back, while the player looks.
  static constexpr int kRefreshMs = 500;

  // choose is called with the driver the player picks.
  OutputSection(AudioDriver chosen, std::function<void(AudioDriver)> choose, QWidget* parent);

  // Where the output in use is read from. Without one (ZUMORI's own sound is off) the section says
  // there is none.
  void follow(OutputInUseSource source);

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void refresh();

  QComboBox* drivers_;
  QLabel* inUse_;
  QLabel* latency_;
  QTimer refresher_;
  OutputInUseSource source_;
};
