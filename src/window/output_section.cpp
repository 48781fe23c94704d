#include "window/output_section.h"

#include "platform/output_table.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QStringList>

namespace {

// The drivers as the player reads them: the output table's own names, and "auto" as the table's
// order, so that the list never drifts from what is tried.
QString labelOf(AudioDriver driver) {
  if (driver != AudioDriver::Automatic) {
    return QString::fromUtf8(outputsFor(driver).front().name);
  }
  QStringList order;
  for (const OutputAttempt& row : kOutputs) {
    if (const QString name = QString::fromUtf8(row.name); !order.contains(name)) {
      order.append(name);
    }
  }
  return QCoreApplication::translate("OutputSection", "Automatic: %1").arg(order.join(QStringLiteral(", then ")));
}

}  // namespace

OutputSection::OutputSection(AudioDriver chosen, std::function<void(AudioDriver)> choose, QWidget* parent)
    : QWidget(parent), drivers_(new QComboBox(this)), inUse_(new QLabel(this)), latency_(new QLabel(this)) {
  setObjectName("OutputSection");
  drivers_->setObjectName("AudioDrivers");
  for (const auto& [driver, name] : kAudioDriverNames) {
    drivers_->addItem(labelOf(driver));
    if (driver == chosen) {
      drivers_->setCurrentIndex(drivers_->count() - 1);
    }
  }
  connect(drivers_, &QComboBox::activated, this, [choose = std::move(choose)](int index) {
    choose(kAudioDriverNames[static_cast<std::size_t>(index)].choice);
  });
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
