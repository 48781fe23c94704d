#include "platform/fluid_log.h"

#include <fluidsynth.h>

#include <cstdio>
#include <mutex>

namespace {

using Errors = FluidLog::Errors;

// What one thread's capture has kept. thread_local: a driver opening on one thread never sees another
// thread's messages, and nothing here outlives the thread that logs into it.
struct Kept {
  bool capturing = false;
  Errors errors = Errors::Shown;
  QStringList said;
};
thread_local Kept kept;

void route(int level, const char* message, void*) {
  const bool error = level == FLUID_PANIC || level == FLUID_ERR;
  if (!kept.capturing) {
    if (error) {
      std::fprintf(stderr, "fluidsynth: error: %s\n", message);
    }
    return;
  }
  if (error) {
    if (kept.errors == Errors::Shown) {
      std::fprintf(stderr, "fluidsynth: error: %s\n", message);
    }
    return;
  }
  const QString text = QString::fromUtf8(message);
  if (level != FLUID_DBG && !text.startsWith(QStringLiteral("Using "))) {  // the driver's name, which we know
    kept.said.append(text);
  }
}

}  // namespace

void FluidLog::install() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
      fluid_set_log_function(level, route, nullptr);
    }
  });
}

FluidLog::Capture::Capture(Errors errors) {
  kept.capturing = true;
  kept.errors = errors;
  kept.said.clear();
}

FluidLog::Capture::~Capture() {
  kept.capturing = false;
  kept.said.clear();
}

QStringList FluidLog::Capture::said() const { return kept.said; }
