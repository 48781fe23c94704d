#include "window/output_section.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>

#include <array>

namespace {

struct DriverLabel {
  AudioDriver driver;
  const char* label;
};

constexpr std::array<DriverLabel, 5> kDriverLabels{{
    {AudioDriver::Automatic,
     QT_TRANSLATE_NOOP("OutputSection", "Automatic: PipeWire, then PulseAudio, then ALSA, then JACK")},
    {AudioDriver::PipeWire, QT_TRANSLATE_NOOP("OutputSection", "PipeWire")},
    {AudioDriver::PulseAudio, QT_TRANSLATE_NOOP("OutputSection", "PulseAudio")},
    {AudioDriver::Alsa, QT_TRANSLATE_NOOP("OutputSection", "ALSA")},
    {AudioDriver::Jack, QT_TRANSLATE_NOOP("OutputSection", "JACK")},
}};

}  // namespace

OutputSection::OutputSection(AudioDriver chosen, std::function<void(AudioDriver)> choose, QWidget* parent)
    : QWidget(parent), drivers_(new QComboBox(this)), inUse_(new QLabel(this)), latency_(new QLabel(this)) {
  setObjectName("OutputSection");
  drivers_->setObjectName("AudioDrivers");
  for (const DriverLabel& row : kDriverLabels) {
    drivers_->addItem(QCoreApplication::translate("OutputSection", row.label));
    if (row.driver == chosen) {
      drivers_->setCurrentIndex(drivers_->count() - 1);
    }
  }
  connect(drivers_, &QComboBox::activated, this,
          [choose = std::move(choose)](int index) { choose(kDriverLabels[static_cast<std::size_t>(index)].driver); });
  setFocusProxy(drivers_);

  // The stream is never pinned to a device: it follows the desktop's default output, also when the
  // player changes it while ZUMORI plays.
  auto* device = new QLabel(tr("The desktop's default output, followed when it changes"), this);
  device->setObjectName("AudioDevice");
  device->setWordWrap(true);
  inUse_->setObjectName("OutputInUse");
  inUse_->setWordWrap(true);
  inUse_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  latency_->setObjectName("OutputLatency");

  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(tr("Driver:"), drivers_);
  form->addRow(tr("Device:"), device);
  form->addRow(tr("In use:"), inUse_);
  form->addRow(tr("Latency:"), latency_);

  refresher_.setInterval(kRefreshMs);
  connect(&refresher_, &QTimer::timeout, this, &OutputSection::refresh);
  refresh();
}

void OutputSection::follow(OutputInUseSource source) {
  source_ = std::move(source);
  refresh();
}

void OutputSection::showEvent(QShowEvent* event) {
  refresh();
  refresher_.start();
  QWidget::showEvent(event);
}

void OutputSection::hideEvent(QHideEvent* event) {
  refresher_.stop();
  QWidget::hideEvent(event);
}

void OutputSection::refresh() {
  if (!source_) {
    inUse_->setText(tr("No output of ZUMORI's own"));
    latency_->setText(tr("None"));
    return;
  }
  const OutputInUse output = source_();
  inUse_->setText(output.description == QLatin1String("none") ? tr("None open yet: ZUMORI keeps trying")
                                                              : output.description);
  latency_->setText(output.latencyMs ? tr("%1 ms").arg(*output.latencyMs, 0, 'f', 1)
                                     : tr("Not known while no output plays"));
}
