/*
 * Joins the MIDI ports to the instrument and takes the joint apart again. The constructor opens
 * the ports, then lets the instrument's own notes reach MIDI out; keep restores the remembered
 * connections and leaves a timer looking for those still missing.
 */
#include "app/midi_link.h"

#include "midi/patchbay_connections.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <utility>

MidiLink::MidiLink(Instrument& instrument, MidiBackend backend, const std::function<void(const QString&)>& tell)
    : instrument_(instrument), in_(instrument), ports_(std::make_unique<MidiPorts>(in_)),
      out_(std::make_unique<MidiOut>(*ports_)), songOut_(std::make_unique<SongToMidi>(*ports_)), connections_(std::make_unique<PatchbayConnections>(*ports_)) {
  // Connected before open, so that a report made while the ports are opening still reaches tell.
  QObject::connect(ports_.get(), &MidiPorts::unavailable, tell);
  ports_->open(backend);
  instrument_.addListener(*out_, Hears::OwnNotes);
}

MidiLink::~MidiLink() {
  // The timer's callback uses connections_, and connections_ is built on the ports, so they end in
  // that order.
  arrivals_.stop();
  connections_.reset();
  instrument_.removeListener(*out_);
  // The ports' threads stop here, before the instrument they play goes.
  ports_.reset();
}

QString MidiLink::keep(const std::vector<MidiPeer>& rememberedAtStart,
                       std::function<std::vector<MidiPeer>()> remembered) {
  const Restored restored = restoreConnections(*connections_, rememberedAtStart);
  // The watch starts from what the restore could not find, so it has to follow the restore.
  arrivalWatch_ = ArrivalWatch(restored.missing);
  remembered_ = std::move(remembered);
  arrivals_.setInterval(MidiPorts::kWatchInterval);
  QObject::connect(&arrivals_, &QTimer::timeout, &arrivals_, [this] { arrivalWatch_.look(*connections_, remembered_()); });
  arrivals_.start();
  if (restored.missing.empty()) {
    return {};
  }
  QStringList names;
  for (const MidiPeer& peer : restored.missing) {
    names << QString::fromStdString(peer.name);
  }
  return QCoreApplication::translate("MidiLink",
                                     "The MIDI ports ZUMORI was connected to last time are not here now: %1. ZUMORI "
                                     "plays on without them, and connects each one when it comes.")
      .arg(names.join(QStringLiteral(", ")));
}
