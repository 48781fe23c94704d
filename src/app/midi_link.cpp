#include "app/midi_link.h"

#include "platform/patchbay_connections.h"
#include "platform/remembered_midi.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

MidiLink::MidiLink(Instrument& instrument, MidiBackend backend, const std::function<void(const QString&)>& tell)
    : instrument_(instrument), in_(instrument), ports_(std::make_unique<MidiPorts>(in_)),
      out_(std::make_unique<MidiOut>(*ports_)), connections_(std::make_unique<PatchbayConnections>(*ports_)) {
  QObject::connect(ports_.get(), &MidiPorts::unavailable, tell);
  ports_->open(backend);
  instrument_.addListener(*out_, Hears::OwnNotes);
}

MidiLink::~MidiLink() {
  connections_.reset();
  instrument_.removeListener(*out_);
  // The ports' threads stop here, before the instrument they play goes.
  ports_.reset();
}

QString MidiLink::restore(const std::vector<MidiPeer>& remembered) {
  const Restored restored = restoreConnections(*connections_, remembered);
  if (restored.missing.empty()) {
    return {};
  }
  QStringList names;
  for (const MidiPeer& peer : restored.missing) {
    names << QString::fromStdString(peer.name);
  }
  // Kept in mind: the keyboard may be plugged in again before the next start.
  return QCoreApplication::translate("MidiLink",
                                     "The MIDI ports ZUMORI was connected to last time are not here now: %1. ZUMORI "
                                     "plays on without them, and connects them again at a start when they are back.")
      .arg(names.join(QStringLiteral(", ")));
}
