#pragma once
// The audio outputs ZUMORI tries, in order, with the buffer each is asked for, and the words that
// say which one is in use.
#include "platform/resting_render.h"
#include "platform/sound_choices.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>
#include <span>

struct OutputAttempt {
  const char* driver;  // FluidSynth's name for it
  const char* name;    // the player's
  int periodSize;      // frames; 0 for the server's own
  int periods;
};

// Not FluidSynth's: ZUMORI's own output for a PipeWire server.
inline constexpr char kPipeWire[] = "pipewire";

// Tried in this order; the first that opens is used. PipeWire first, natively, when a PipeWire
// server answers: most desktops run one, and its PulseAudio service adds a buffer of its own. An
// instrument is only as good as the time from a press to the sound, so each driver is first asked
// for a small buffer (PipeWire for a node latency of 128 frames, which its graph's quantum
// follows). The larger row of the same driver is taken when the small one does not open, or when
// renders keep outrunning it.
// PulseAudio's driver asks the server for one period as its whole target latency, and renders the
// next period while the server plays that one: a note played while another rings waits for up to
// two periods, so PulseAudio is first asked for 128 frames (2.7 ms). FluidSynth's smallest, 64,
// kept that wait within 2 ms of a note that wakes a resting output, but ran dry far more often and
// could stall for a second when the server moved the stream to another output. Small periods only
// cost wake-ups while something sounds: at rest the output does not render at all. JACK plays at the server's
// own buffer, so it has no sizes here.
inline constexpr std::array kOutputs = {
    OutputAttempt{kPipeWire, "PipeWire", 128, 1},
    OutputAttempt{"pulseaudio", "PulseAudio", 128, 2},
    OutputAttempt{"pulseaudio", "PulseAudio", 256, 2},
    OutputAttempt{"alsa", "ALSA", 128, 2},
    OutputAttempt{"alsa", "ALSA", 256, 3},
    OutputAttempt{"jack", "JACK", 0, 0},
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
  None,             // it is the first row tried
  SmallerFailed,    // the smaller row did not open
  RendersOutranIt,  // renders kept outrunning the smaller row
};

// The time a note waits in the output, in milliseconds, from the period the driver actually asks us
// for (periodFrames, as rendered): ALSA holds all the row's periods; a sound server with a graph
// (PipeWire, JACK) one quantum, and PulseAudio, asked for one period as its whole latency, that one.
// Nothing before the first period was rendered.
std::optional<double> latencyMs(const OutputAttempt& attempt, int periodFrames);

// "No audio output could be opened (PipeWire, PulseAudio, ALSA and JACK were tried) ...", or, for a
// driver the player chose, that this driver could not be opened: what problem() tells the player.
QString noOutputOpened(AudioDriver chosen);

// "pulseaudio: asked ... at 48000 Hz; the driver reported ...", from what the driver said while
// it opened.
QString describeOutput(const OutputAttempt& attempt, const QStringList& said, Fallback fallback);
