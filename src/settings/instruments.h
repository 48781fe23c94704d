#pragma once
// The 128 General MIDI instruments of the popup, the rule from list position to instrument number,
// and the handlers that settle the instrument.
#include <QComboBox>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string_view>

// The popup's items in list order, names as the instrument has always shown them (typos included).
// The position chooses the sound, not the name: 39 and 63 both read "Synth Bass 1".
extern const std::array<std::string_view, 128> kInstrumentNames;

constexpr std::int64_t instrumentFor(std::int64_t listIndex) { return listIndex + 1; }

// MusicPopupMenu_Change and MusicPopupMenu_Open: stop the last note, take the popup's choice.
void instrumentChosen(QWidget& window, const QComboBox& popup);
// NotePlayer1_Open: the player starts with the instrument in force.
void notePlayerOpen(QWidget& window);
// The main window's Event_Open: player and state both take the popup's selection.
void windowOpen(QWidget& window);
