/*
 * Turns one row of the output table into a playing output, and takes it down again. open() finds
 * the opener for the row's driver, hands it an Opening that refers to the engine, the render and
 * the output's own list of messages, and keeps the backend that comes back. The backend plays what
 * the RestingRender renders, so the render is stopped before the backend goes, both in the
 * destructor and in closeWithin(), which moves a close that may hang to a thread of its own.
 */
#include "sound/output_stream.h"

#include "sound/fluid_driver.h"
#include "sound/pipewire_stream.h"
#include "sound/pulseaudio_stream.h"
#include "threads/thread_priority.h"

#include <fluidsynth.h>

#include <array>
#include <future>
#include <set>
#include <thread>
#include <utility>

namespace {

// The name PulseAudio's client library gives the thread that talks to the server.
constexpr std::string_view kPulseAudioClientThread = "threaded-ml";

// What opening any kind of output needs, and where it writes what its driver said.
struct Opening {
  SoundEngine& engine;
  RestingRender& render;
  const OutputAttempt& row;
  FluidLog::Errors errors;
  // Moved out by the opener, so an Opening serves one attempt only.
  std::function<void()> gone;
  QStringList& said;
};

std::unique_ptr<OutputBackend> openPipeWire(Opening& opening) {
  return PipeWireStream::open(opening.render, opening.engine.notes, opening.row.periodSize, opening.engine.device,
                              std::move(opening.gone));
}

std::unique_ptr<OutputBackend> openPulseAudio(Opening& opening) {
  const FluidLog::Capture capture(opening.errors);
  const std::string& device = opening.engine.device;
  // Read before the stream opens: afterwards the client library's new thread would be in this set
  // too.
  const std::set<pid_t> before = threadsOfThisProcess();
  auto stream =
      PulseAudioStream::open(opening.render, opening.engine.notes, opening.row.periodSize, device, std::move(opening.gone));
  if (!stream) {
    return nullptr;
  }
  // The client library's thread renders: at an ordinary priority it comes late on a busy machine,
  // and a small buffer runs dry. Left at that where the priority cannot be read.
  int priority = 0;
  if (fluid_settings_getint(opening.engine.synth.settings(), "audio.realtime-prio", &priority) == FLUID_OK) {
    makeRealTime(before, kPulseAudioClientThread, priority);
  } else {
    fluid_log(FLUID_ERR, "FluidSynth did not give its setting audio.realtime-prio");
  }
  const int granted = stream->grantedFrames();
  if (stream->intoTheDefaultInstead()) {
    opening.said << QStringLiteral("the sink \"%1\" is not there: playing into the server's default")
                        .arg(QString::fromStdString(device));
  }
  // At 48000 Hz, 96 granted frames read as 2.0 ms.
  opening.said << QStringLiteral("the server granted %1 frames (%2 ms) in all")
                      .arg(granted)
                      .arg(1000.0 * granted / Synthesiser::kSampleRate, 0, 'f', 1);
  return stream;
}

std::unique_ptr<OutputBackend> openFluidDriver(Opening& opening) {
  return FluidDriver::open(opening.engine.synth.settings(), opening.render, opening.row, opening.engine.device,
                           opening.errors, std::move(opening.gone), opening.said);
}

// Which kind of output each driver of the table opens.
using Opener = std::unique_ptr<OutputBackend> (*)(Opening&);
// A driver added to the output table needs an entry here as well: without one openerOf gives null,
// and open() returns nothing for its rows.
constexpr std::array<std::pair<AudioDriver, Opener>, 4> kOpeners{{
    {AudioDriver::PipeWire, &openPipeWire},
    {AudioDriver::PulseAudio, &openPulseAudio},
    {AudioDriver::Alsa, &openFluidDriver},
    {AudioDriver::Jack, &openFluidDriver},
}};

Opener openerOf(AudioDriver driver) {
  for (const auto& [rowDriver, opener] : kOpeners) {
    if (rowDriver == driver) {
      return opener;
    }
  }
  return nullptr;
}

}  // namespace

OutputStream::OutputStream(std::shared_ptr<SoundEngine> engine, std::unique_ptr<RestingRender> render)
    : engine_(std::move(engine)), render_(std::move(render)) {}

std::unique_ptr<OutputStream> OutputStream::open(std::shared_ptr<SoundEngine> engine, const OutputAttempt& row,
                                                 FluidLog::Errors errors, std::function<void()> overloaded,
                                                 std::function<void()> gone) {
  const Opener opener = openerOf(row.driver);
  if (opener == nullptr) {
    return nullptr;
  }
  auto render = std::make_unique<RestingRender>(engine->synth, engine->notes, feedingOf(row), std::move(overloaded));
  std::unique_ptr<OutputStream> output(new OutputStream(engine, std::move(render)));
  // The plain pointer stays good when the unique_ptr moves to the caller, since the object itself
  // does not move. The flag is set before gone() runs, so whoever gone() alerts already finds
  // serverGone() true.
  auto tellGone = [stream = output.get(), gone = std::move(gone)] {
    stream->serverGone_ = true;
    if (gone) {
      gone();
    }
  };
  Opening opening{*engine, *output->render_, row, errors, std::move(tellGone), output->said_};
  output->backend_ = opener(opening);
  // periodFrames() uses backend_ unchecked, so an output without a backend must not leave here; it
  // is destroyed instead.
  return output->backend_ ? std::move(output) : nullptr;
}

OutputStream::~OutputStream() {
  render_->stop();
  // Reset by hand, because serverGone_ is declared after backend_ and would be destroyed before
  // it, while tellGone may still write to it.
  backend_.reset();
}

bool OutputStream::closeWithin(std::unique_ptr<OutputStream> output, std::chrono::milliseconds limit) {
  if (output == nullptr) {
    return true;
  }
  // Stopped here, so that an output that never closes renders nothing more from now on.
  output->render_->stop();
  // Shared, because after a timeout this function returns while the thread still has set_value to
  // call.
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  std::thread([output = std::move(output), closed]() mutable {
    output.reset();
    closed->set_value();
  }).detach();
  // The future of a promise does not block when destroyed, so the limit holds: a close that takes
  // 300 ms under a limit of 200 ms gives false after 200 ms, and the thread finishes the rest
  // alone.
  return done.wait_for(limit) == std::future_status::ready;
}
