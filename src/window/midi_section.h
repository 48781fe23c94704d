#pragma once
// The preferences' MIDI section: the other programs' and devices' MIDI outputs that can play ZUMORI
// and the inputs ZUMORI can play, each ticked when connected now. Ticking connects at once and
// unticking disconnects, and either is remembered for the next start. A remembered port that is not
// there shows ticked as awaited, until unticked. The lists follow ports that come and go while the
// section shows.
#include "midi/midi_connections.h"

#include <QGroupBox>

#include <chrono>
#include <utility>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

class MidiSection : public QGroupBox {
  Q_OBJECT
public:
  // How often the ports are looked at again while the section shows, for ports plugged in or gone.
  static constexpr std::chrono::milliseconds kLookInterval{1000};

  // connections is nullptr when MIDI is off; the section then says so.
  MidiSection(MidiConnections* connections, QWidget* parent);

  // The connections to show from now on (nullptr: MIDI is off, or ends).
  void use(MidiConnections* connections);
  // Reads the ports and their connections again.
  void refresh();

protected:
  void showEvent(class QShowEvent* event) override;
  void hideEvent(class QHideEvent* event) override;

private:
  enum class PortState {
    Connected,
    Disconnected,
    Awaited,  // remembered, not there: connected when it comes
  };
  // Each port shown, and its state when last looked at.
  using Shown = std::vector<std::pair<MidiPeer, PortState>>;

  void ticked(QListWidgetItem* item);
  void display(const Shown& shown);
  void showState();

  MidiConnections* connections_;
  QLabel* state_;
  QLabel* sourcesLabel_;
  QListWidget* sources_;
  QLabel* destinationsLabel_;
  QListWidget* destinations_;
  QPushButton* refresh_;
  QLabel* message_;
  QTimer* look_;
  Shown shown_;
  bool severalSystems_ = false;
};
