#pragma once
// The audio output part of the preferences window: the driver and the device the player chooses
// (applied at once and remembered for the next start), and the output in use with the latency it
// actually has.
#include "sound/output_devices.h"
#include "sound/sound_choices.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

  // choose is called with the driver and the device the player picks (the driver's own name for
  // it; empty for the default). Another driver starts on its default device.
  using Choose = std::function<void(AudioDriver, const QString& device)>;
  OutputSection(AudioDriver chosen, const QString& device, Choose choose, QWidget* parent);
  ~OutputSection() override;

  // Where the output in use is read from. Without one (ZUMORI's own sound is off) the section says
  // there is none.
  void follow(OutputInUseSource source);

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void refresh();
  // Lists the driver's devices off this thread; the list shows them when they come.
  void listDevices(AudioDriver driver);
  void showDevices(const std::vector<OutputDevice>& devices);

  struct Mailbox;
  std::shared_ptr<Mailbox> mailbox_;  // where listings running on other threads send their devices
  Choose choose_;
  QString device_;  // the one chosen
  QComboBox* drivers_;
  QComboBox* devices_;
  QLabel* inUse_;
  QLabel* latency_;
  QTimer refresher_;
  OutputInUseSource source_;
};
