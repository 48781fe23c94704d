/*
 * Shows MIDI ports in two lists of tick boxes and connects or disconnects them as they are ticked.
 * refresh gathers the ports that are there and the remembered ones that are not, and calls display
 * when the result differs from shown_. Each item carries its port's index in shown_, by which
 * ticked finds the port and its last known state, so the lists and shown_ must change together. A
 * timer repeats refresh while the section is visible.
 */
#include "window/midi_section.h"

#include "choices/preferences.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each item holds its port's index in the ports shown; the "nothing there" line holds none.
constexpr int kPeerRole = Qt::UserRole;
// Negative, so it fails the index checks in display and ticked.
constexpr int kNoPeer = -1;

QString systemName(MidiBackend system) { return QString::fromUtf8(midiSystemName(system, MidiSystemWording::Short)); }

QListWidget* portList(const char* name, const QString& accessibleName, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setAccessibleName(accessibleName);
  return list;
}

}  // namespace

MidiSection::MidiSection(MidiConnections* connections, QWidget* parent)
    : QGroupBox(tr("MIDI connections"), parent),
      connections_(connections),
      state_(new QLabel(this)),
      sourcesLabel_(new QLabel(tr("&Play ZUMORI from:"), this)),
      sources_(portList("MidiSources", tr("MIDI outputs that play ZUMORI"), this)),
      destinationsLabel_(new QLabel(tr("ZUMORI plays &to:"), this)),
      destinations_(portList("MidiDestinations", tr("MIDI inputs ZUMORI plays"), this)),
      refresh_(new QPushButton(tr("&Refresh"), this)),
      message_(new QLabel(this)),
      look_(new QTimer(this)) {
  setObjectName("MidiSection");
  state_->setObjectName("MidiState");
  state_->setWordWrap(true);
  message_->setObjectName("MidiMessage");
  message_->setWordWrap(true);
  sourcesLabel_->setBuddy(sources_);
  destinationsLabel_->setBuddy(destinations_);
  refresh_->setObjectName("MidiRefresh");
  look_->setInterval(kLookInterval);
  connect(look_, &QTimer::timeout, this, &MidiSection::refresh);
  connect(refresh_, &QPushButton::clicked, this, &MidiSection::refresh);
  // itemChanged also fires for changes made in code, not just for the player's ticks. That is why
  // display and ticked block the lists' signals while they write to items.
  connect(sources_, &QListWidget::itemChanged, this, &MidiSection::ticked);
  connect(destinations_, &QListWidget::itemChanged, this, &MidiSection::ticked);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(state_);
  layout->addWidget(sourcesLabel_);
  layout->addWidget(sources_);
  layout->addWidget(destinationsLabel_);
  layout->addWidget(destinations_);
  layout->addWidget(refresh_, 0, Qt::AlignRight);
  layout->addWidget(message_);
  showState();
  // shown_ starts empty, so a first refresh that finds no ports sees no difference and does not
  // call display. This call puts the "nothing there" lines in beforehand.
  display(Shown{});
}

// The section keeps the bare pointer and reads through it at each look, so it must be given
// nullptr before the connections end. A message about the earlier connections is cleared.
void MidiSection::use(MidiConnections* connections) {
  connections_ = connections;
  message_->clear();
  refresh();
}

void MidiSection::refresh() {
  showState();
  Shown now;
  if (connections_ != nullptr) {
    const auto systems = connections_->systems();
    severalSystems_ = systems.size() > 1;
    const auto there = connections_->peers();
    for (const MidiPeer& peer : there) {
      now.emplace_back(peer, connections_->isConnected(peer) ? PortState::Connected : PortState::Disconnected);
    }
    for (const MidiPeer& peer : loadMidiConnections(*openPreferences()).peers) {
      // binary_search needs peers() to come sorted in MidiPeer's own order. A remembered port is
      // added only when its system is open and the port is not there: with A and B remembered and
      // A there, only B is added, as awaited.
      if (std::ranges::count(systems, peer.system) > 0 && !std::binary_search(there.begin(), there.end(), peer)) {
        now.emplace_back(peer, PortState::Awaited);
      }
    }
  }
  // Unchanged, the lists stay as they are, with the player's place in them.
  if (now != shown_) {
    display(now);
  }
}

void MidiSection::showEvent(QShowEvent* event) {
  QGroupBox::showEvent(event);
  // Looks at once, because the timer first fires a whole interval after its start.
  refresh();
  look_->start();
}

void MidiSection::hideEvent(QHideEvent* event) {
  look_->stop();
  QGroupBox::hideEvent(event);
}

void MidiSection::showState() {
  const bool off = connections_ == nullptr;
  // Testing off first keeps systems() from being called through a null pointer.
  const bool nothingOpen = !off && connections_->systems().empty();
  if (off) {
    state_->setText(tr("MIDI is off: ZUMORI opened no MIDI ports this time, so there is nothing to connect. "
                       "Choose a MIDI system above; it opens at once."));
  } else if (nothingOpen) {
    state_->setText(tr("No MIDI system answered when ZUMORI started (neither the ALSA sequencer nor a JACK "
                       "server), so there is nothing to connect."));
  } else {
    state_->setText(tr("A tick connects at once, and ZUMORI connects the port again at the next start."));
  }
  for (QWidget* part : std::initializer_list<QWidget*>{sourcesLabel_, sources_, destinationsLabel_, destinations_, refresh_}) {
    part->setVisible(!off && !nothingOpen);
  }
}

// Rebuilds both lists from shown and makes it the new shown_, keeping the current item of each
// list where its port is still among them.
void MidiSection::display(const Shown& shown) {
  const auto peerOf = [this](const QListWidgetItem* item) -> const MidiPeer* {
    const int index = item ? item->data(kPeerRole).toInt() : kNoPeer;
    return index >= 0 && static_cast<std::size_t>(index) < shown_.size() ? &shown_[static_cast<std::size_t>(index)].first
                                                                          : nullptr;
  };
  const MidiPeer* currentSource = peerOf(sources_->currentItem());
  const MidiPeer* currentDestination = peerOf(destinations_->currentItem());
  // Copied, because the pointers lead into shown_, which is replaced below. From then on
  // currentSource and currentDestination are only tested for null, not followed.
  const MidiPeer keptSource = currentSource ? *currentSource : MidiPeer{};
  const MidiPeer keptDestination = currentDestination ? *currentDestination : MidiPeer{};

  // Unblocked, the first change to a new item would run ticked in the middle of the rebuild. The
  // item has no index yet at that point, and missing data reads as 0, which is the first port.
  const QSignalBlocker quietSources(sources_);
  const QSignalBlocker quietDestinations(destinations_);
  shown_ = shown;
  sources_->clear();
  destinations_->clear();
  for (std::size_t index = 0; index < shown_.size(); ++index) {
    const auto& [peer, state] = shown_[index];
    const bool into = peer.direction == MidiDirection::IntoZumori;
    QListWidget* list = into ? sources_ : destinations_;
    QString text = QString::fromStdString(peer.name);
    if (severalSystems_) {
      text = tr("%1 (%2)").arg(text, systemName(peer.system));
    }
    if (state == PortState::Awaited) {
      text = tr("%1 (not here now)").arg(text);
    }
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // An awaited port shows ticked too, so that unticking it can mean forgetting it.
    item->setCheckState(state == PortState::Disconnected ? Qt::Unchecked : Qt::Checked);
    item->setData(kPeerRole, static_cast<int>(index));
    if (state == PortState::Awaited) {
      item->setToolTip(tr("%1 is remembered: ZUMORI connects it when it comes. Untick it to forget it.").arg(text));
    } else {
      item->setToolTip(into ? tr("%1 on %2: ticked, it plays ZUMORI").arg(text, systemName(peer.system))
                            : tr("%1 on %2: ticked, ZUMORI plays it").arg(text, systemName(peer.system)));
    }
    if ((into && currentSource && peer == keptSource) || (!into && currentDestination && peer == keptDestination)) {
      list->setCurrentItem(item);
    }
  }
  for (QListWidget* list : {sources_, destinations_}) {
    if (list->count() == 0) {
      auto* nothing = new QListWidgetItem(tr("Nothing there now"), list);
      nothing->setFlags(Qt::NoItemFlags);
      // Set explicitly, since without it the line would read as index 0, a real port whenever the
      // other list has one.
      nothing->setData(kPeerRole, kNoPeer);
    }
  }
}

// Runs when the box has already changed. It compares the box with the state last looked at, so a
// change that leaves the two in agreement does nothing.
void MidiSection::ticked(QListWidgetItem* item) {
  const int index = item->data(kPeerRole).toInt();
  if (connections_ == nullptr || index < 0 || static_cast<std::size_t>(index) >= shown_.size()) {
    return;
  }
  auto& [peer, state] = shown_[static_cast<std::size_t>(index)];
  const bool wanted = item->checkState() == Qt::Checked;
  if (state == PortState::Awaited) {
    // Not there to disconnect: only forgotten, and gone from the list.
    rememberMidiConnection(*openPreferences(), peer, Remember::Disconnected);
    // Queued, because a refresh now would clear the list and delete the item whose signal is still
    // being handled. The later refresh reads the preferences again, without this port.
    QMetaObject::invokeMethod(this, &MidiSection::refresh, Qt::QueuedConnection);
    return;
  }
  const bool connected = state == PortState::Connected;
  if (wanted == connected) {
    return;
  }
  if (wanted) {
    connections_->connect(peer);
  } else {
    connections_->disconnect(peer);
  }
  // Asks what really came of the attempt, and the state, the memory and the tick follow the
  // answer. If a wanted connection did not come about, nothing is remembered, the message says so
  // and the tick is taken back. Writing the state into shown_ also spares the next refresh a
  // rebuild for this change.
  const bool nowConnected = connections_->isConnected(peer);
  state = nowConnected ? PortState::Connected : PortState::Disconnected;
  const QString name = QString::fromStdString(peer.name);
  if (nowConnected == wanted) {
    rememberMidiConnection(*openPreferences(), peer, wanted ? Remember::Connected : Remember::Disconnected);
    message_->clear();
  } else {
    message_->setText(wanted ? tr("%1 could not be connected: it may have gone.").arg(name)
                             : tr("%1 could not be disconnected.").arg(name));
  }
  // Without this, taking a tick back would call ticked again from within itself.
  const QSignalBlocker quiet(item->listWidget());
  item->setCheckState(nowConnected ? Qt::Checked : Qt::Unchecked);
}
