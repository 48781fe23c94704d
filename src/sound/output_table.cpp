/*
 * Answers questions about the rows of kOutputs: which of them a choice of driver allows, how a row
 * is fed, how long a note waits in it, and how to put all this to the player. Nothing here keeps
 * state, and the spans handed out point into kOutputs itself, so they never go stale. Finding a
 * driver's rows relies on their standing next to each other in the table.
 */
#include "sound/output_table.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

double milliseconds(int frames) { return 1000.0 * frames / Synthesiser::kSampleRate; }

QString asked(const OutputAttempt& attempt) {
  // Tested before the drivers, since JACK's row has 0 periods of 0 frames and would otherwise read
  // as 0 × 0 frames.
  if (attempt.periodSize == 0) {
    return QStringLiteral("the server's own buffer");
  }
  if (attempt.driver == AudioDriver::PipeWire) {
    return QStringLiteral("%1 frames (%2 ms) as its node latency,")
        .arg(attempt.periodSize)
        .arg(milliseconds(attempt.periodSize), 0, 'f', 1);
  }
  if (attempt.driver == AudioDriver::PulseAudio) {
    return QStringLiteral("%1 frames (%2 ms) as its whole latency, filled in quarters,")
        .arg(attempt.periodSize)
        .arg(milliseconds(attempt.periodSize), 0, 'f', 1);
  }
  // ALSA's larger row gives 3 × 256 frames, 768 in all, which is 16.0 ms at 48000 Hz.
  return QStringLiteral("%1 × %2 frames (%3 ms)")
      .arg(attempt.periods)
      .arg(attempt.periodSize)
      .arg(milliseconds(attempt.periods * attempt.periodSize), 0, 'f', 1);
}

}  // namespace

const char* driverName(const OutputAttempt& attempt) {
  // The names are literals, so the view's characters end in a null.
  return nameOf(kAudioDriverNames, attempt.driver).data();
}

std::span<const OutputAttempt> outputsFor(AudioDriver driver) {
  if (driver == AudioDriver::Automatic) {
    return kOutputs;
  }
  const auto ofDriver = [driver](const OutputAttempt& row) { return row.driver == driver; };
  const auto* first = std::find_if(kOutputs.begin(), kOutputs.end(), ofDriver);
  // The search for the end starts at first, not at the table's start, where another driver's row
  // would end it at once. For ALSA first is row 4 and end is row 6; a driver without rows gives an
  // empty span.
  const auto* end = std::find_if_not(first, kOutputs.end(), ofDriver);
  return {first, end};
}

bool sameDriver(const OutputAttempt& a, const OutputAttempt& b) { return a.driver == b.driver; }

std::size_t firstRowOfDriver(std::span<const OutputAttempt> table, std::size_t row) {
  // Testing row > 0 first keeps row - 1 from wrapping around. In the whole table, row 3
  // (PulseAudio at 512 frames) steps back to 1 and stops there, as row 0 is PipeWire's.
  while (row > 0 && sameDriver(table[row - 1], table[row])) {
    --row;
  }
  return row;
}

// JACK and PipeWire call us on their own clock, PulseAudio asks for pieces of the buffer it
// holds, and ALSA is fed by a thread of FluidSynth's.
Feeding feedingOf(const OutputAttempt& attempt) {
  if (attempt.driver == AudioDriver::PulseAudio) {
    return Feeding::ServerRequests;
  }
  // Any driver not named here counts as called on the server's clock, so a new one that is fed
  // otherwise needs its own case.
  return attempt.driver == AudioDriver::Alsa ? Feeding::OwnThread : Feeding::ServerClock;
}

QString describeOutput(const OutputAttempt& attempt, const QStringList& said, Fallback fallback) {
  QString description = QStringLiteral("%1: asked %2 at %3 Hz")
                            .arg(QString::fromLatin1(driverName(attempt)), asked(attempt))
                            .arg(Synthesiser::kSampleRate);
  description += said.isEmpty() ? QStringLiteral("; the driver reported no change")
                                : QStringLiteral("; the driver reported: ") + said.join(QStringLiteral("; "));
  switch (fallback) {
    case Fallback::None:
      break;
    case Fallback::SmallerFailed:
      description += QStringLiteral(" (the smaller buffer did not open)");
      break;
    case Fallback::SmallerRanDry:
      description += QStringLiteral(" (the smaller buffer kept running dry)");
      break;
  }
  return description;
}

std::optional<double> latencyMs(const OutputAttempt& attempt, int periodFrames) {
  if (periodFrames <= 0) {
    return std::nullopt;
  }
  // ALSA's 2 periods of 128 frames make 5.3 ms. The others count one period whatever their row
  // says: JACK's row has 0, which would make its latency 0.
  const int periods = attempt.driver == AudioDriver::Alsa ? attempt.periods : 1;
  return milliseconds(periods * periodFrames);
}

QString noOutputOpened(AudioDriver chosen) {
  if (chosen == AudioDriver::Automatic) {
    return QCoreApplication::translate(
        "FluidPlayer",
        "No audio output could be opened (PipeWire, PulseAudio, ALSA and JACK were tried), so ZUMORI is silent.\n"
        "Check that a sound server is running and an output device is present: ZUMORI keeps trying, and plays as "
        "soon as one opens.");
  }
  // front() needs a row to read, so a driver that can be chosen must have at least one in the
  // table.
  const QString driver = QString::fromUtf8(outputsFor(chosen).front().name);
  return QCoreApplication::translate(
             "FluidPlayer",
             "The audio driver chosen, %1, could not be opened, so ZUMORI is silent: no other driver is tried.\n"
             "Check that its sound server is running or its device is present, or choose another audio driver "
             "(or Automatic) in the preferences or with --audio-driver. ZUMORI keeps trying %1, and plays as "
             "soon as it opens.")
      .arg(driver);
}
