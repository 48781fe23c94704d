#pragma once
// The audio outputs ZUMORI tries, in order, with the buffer each is asked for, and the words that
// say which one is in use.
#include "sound/resting_render.h"
#include "sound/sound_choices.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>
#include <span>

struct OutputAttempt {
  // PipeWire and PulseAudio: ZUMORI's own streams; ALSA and JACK: FluidSynth's drivers.
  AudioDriver driver;
  const char* name;  // the player's
  int periodSize;    // frames; 0 for the server's own
  int periods;
};

// The driver's written name: FluidSynth's own for its drivers, as its audio.driver setting takes it.
const char* driverName(const OutputAttempt& attempt);

// Tried in this order; the first that opens is used. PipeWire first, natively, when a PipeWire
// server answers: most desktops run one, and its PulseAudio service adds a buffer of its own. An
// instrument is only as good as the time from a press to the sound, so each driver is first asked
// for a small buffer (PipeWire for a node latency of 128 frames, which its graph's quantum
// follows; PulseAudio for 96 frames as the stream's whole latency, filled in quarters as the
// server asks: a note played while another rings waits behind what the server holds, and at 128
// frames that was 2.1 ms more than after silence against 1.4 to 1.7 ms at 96, with no more
// underruns). The next larger row of the same driver is taken when the small one does not open,
// or when it keeps running dry: a server that cannot hold a small buffer without gaps (an ordinary
// priority, a busy machine) costs latency, not clicks. Small buffers only cost wake-ups while
// something sounds: at rest the output does not render at all. JACK plays at the server's own
// buffer, so it has no sizes here.
inline constexpr std::array kOutputs = {
    OutputAttempt{AudioDriver::PipeWire, "PipeWire", 128, 1},
    OutputAttempt{AudioDriver::PulseAudio, "PulseAudio", 96, 1},
    OutputAttempt{AudioDriver::PulseAudio, "PulseAudio", 256, 1},
    OutputAttempt{AudioDriver::PulseAudio, "PulseAudio", 512, 1},
    OutputAttempt{AudioDriver::Alsa, "ALSA", 128, 2},
    OutputAttempt{AudioDriver::Alsa, "ALSA", 256, 3},
    OutputAttempt{AudioDriver::Jack, "JACK", 0, 0},
};

// The rows to try for the player's choice: the whole table for AudioDriver::Automatic, else only the
// chosen driver's rows, its small buffer first. A driver's rows are next to each other in the table.
std::span<const OutputAttempt> outputsFor(AudioDriver driver);

bool sameDriver(const OutputAttempt& a, const OutputAttempt& b);
// The first row of the driver of the given row.
std::size_t firstRowOfDriver(std::span<const OutputAttempt> table, std::size_t row);
Feeding feedingOf(const OutputAttempt& attempt);

// Why this row was taken rather than the one before it of the same driver.
enum class Fallback {
  None,           // it is the first row tried
  SmallerFailed,  // the smaller row did not open
  SmallerRanDry,  // the smaller row kept running dry: slow renders, or a server that asked late
};

// The time a note waits in the output, in milliseconds, from the period the driver actually asks us
// for (periodFrames, as rendered): ALSA holds all the row's periods; a sound server with a graph
// (PipeWire, JACK) one quantum, and PulseAudio the whole latency it granted.
// Nothing before the first period was rendered.
std::optional<double> latencyMs(const OutputAttempt& attempt, int periodFrames);

// "No audio output could be opened (PipeWire, PulseAudio, ALSA and JACK were tried) ...", or, for a
// driver the player chose, that this driver could not be opened: what problem() tells the player.
QString noOutputOpened(AudioDriver chosen);

// "pulseaudio: asked ... at 48000 Hz; the driver reported ...", from what the driver said while
// it opened.
QString describeOutput(const OutputAttempt& attempt, const QStringList& said, Fallback fallback);
