#include "app/midi_link.h"

#include <QObject>

MidiLink::MidiLink(Instrument& instrument, MidiBackend backend, const std::function<void(const QString&)>& tell)
    : instrument_(instrument), in_(instrument), ports_(std::make_unique<MidiPorts>(in_)),
      out_(std::make_unique<MidiOut>(*ports_)) {
  QObject::connect(ports_.get(), &MidiPorts::unavailable, tell);
  ports_->open(backend);
  instrument_.addListener(*out_, Hears::OwnNotes);
}

MidiLink::~MidiLink() {
  instrument_.removeListener(*out_);
  // The ports' threads stop here, before the instrument they play goes.
  ports_.reset();
}
