#include "window/output_section.h"

#include "sound/output_devices.h"
#include "sound/output_table.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QStringList>

#include <mutex>
#include <thread>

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

QString words(const std::string& text) { return QString::fromStdString(text); }

// The output in use in a player's words: its driver as the list names it, and once it has played its
// latency ("PulseAudio, 1.5 ms"). What the driver was asked and granted goes in the tooltip.
QString plainWords(const OutputInUse& output) {
  const QString driverName = output.description.section(QLatin1Char(':'), 0, 0);
  const std::optional<AudioDriver> driver = choiceNamed(kAudioDriverNames, driverName.toStdString());
  const QString name = driver && *driver != AudioDriver::Automatic ? labelOf(*driver) : driverName;
  return output.latencyMs ? QCoreApplication::translate("OutputSection", "%1, %2 ms")
                                .arg(name)
                                .arg(*output.latencyMs, 0, 'f', 1)
                          : name;
}

}  // namespace

// A listing may outlive the section (a server slow to answer while the player closes the window):
// it hands its devices in here, and the section, going, says it takes no more.
struct OutputSection::Mailbox {
  std::mutex mutex;
  OutputSection* section = nullptr;  // nothing once the section is gone
  unsigned latest = 0;     // the listing whose devices are wanted; earlier ones are dropped
};

OutputSection::OutputSection(AudioDriver chosen, const QString& device, Choose choose, QWidget* parent)
    : QWidget(parent),
      mailbox_(std::make_shared<Mailbox>()),
      choose_(std::move(choose)),
      device_(device),
      drivers_(new QComboBox(this)),
      devices_(new QComboBox(this)),
      inUse_(new QLabel(this)),
      latency_(new QLabel(this)) {
  mailbox_->section = this;
  setObjectName("OutputSection");
  drivers_->setObjectName("AudioDrivers");
  for (const auto& [driver, name] : kAudioDriverNames) {
    drivers_->addItem(labelOf(driver));
    if (driver == chosen) {
      drivers_->setCurrentIndex(drivers_->count() - 1);
    }
  }
  connect(drivers_, &QComboBox::activated, this, [this](int index) {
    const AudioDriver driver = kAudioDriverNames[static_cast<std::size_t>(index)].choice;
    device_.clear();
    choose_(driver, device_);
    listDevices(driver);
  });
  setFocusProxy(drivers_);

  // The default is never pinned to a device: the sound follows the desktop's default output, also
  // when the player changes it while ZUMORI plays.
  devices_->setObjectName("AudioDevice");
  devices_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  connect(devices_, &QComboBox::activated, this, [this](int index) {
    device_ = devices_->itemData(index).toString();
    choose_(kAudioDriverNames[static_cast<std::size_t>(drivers_->currentIndex())].choice, device_);
  });
  listDevices(chosen);
  inUse_->setObjectName("OutputInUse");
  inUse_->setWordWrap(true);
  inUse_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  latency_->setObjectName("OutputLatency");

  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(tr("Driver:"), drivers_);
  form->addRow(tr("Device:"), devices_);
  form->addRow(tr("In use:"), inUse_);
  form->addRow(tr("Latency:"), latency_);

  refresher_.setInterval(kRefreshMs);
  connect(&refresher_, &QTimer::timeout, this, &OutputSection::refresh);
  refresh();
}

OutputSection::~OutputSection() {
  const std::lock_guard lock(mailbox_->mutex);
  mailbox_->section = nullptr;
}

void OutputSection::listDevices(AudioDriver driver) {
  // Until the driver answers: the default, and the device chosen, by its own name.
  showDevices({OutputDevice{}});
  unsigned listing = 0;
  {
    const std::lock_guard lock(mailbox_->mutex);
    listing = ++mailbox_->latest;
  }
  std::thread([mailbox = mailbox_, driver, listing] {
    std::vector<OutputDevice> devices = outputDevices(driver);
    const std::lock_guard lock(mailbox->mutex);
    if (mailbox->section != nullptr && mailbox->latest == listing) {
      OutputSection* section = mailbox->section;
      QMetaObject::invokeMethod(
          section, [section, devices = std::move(devices)] { section->showDevices(devices); }, Qt::QueuedConnection);
    }
  }).detach();
}

void OutputSection::showDevices(const std::vector<OutputDevice>& devices) {
  devices_->clear();
  for (const OutputDevice& device : devices) {
    devices_->addItem(device.name.empty() ? tr("Default output (follows the desktop)") : words(device.description),
                      words(device.name));
  }
  if (!device_.isEmpty() && devices_->findData(device_) < 0) {
    devices_->addItem(tr("%1 (not found now)").arg(device_), device_);
  }
  devices_->setCurrentIndex(devices_->findData(device_));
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
    inUse_->setToolTip(QString());
    latency_->setText(tr("None"));
    return;
  }
  const OutputInUse output = source_();
  const bool none = output.description == QLatin1String("none");
  inUse_->setText(none ? tr("None open yet: ZUMORI keeps trying") : plainWords(output));
  inUse_->setToolTip(none ? QString() : output.description);
  latency_->setText(output.latencyMs ? tr("%1 ms").arg(*output.latencyMs, 0, 'f', 1)
                                     : tr("Not known while no output plays"));
}
