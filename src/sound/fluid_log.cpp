#include "sound/fluid_log.h"

#include <fluidsynth.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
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

bool quiet() { return kept.capturing && kept.errors == Errors::Hidden; }

// ALSA's and JACK's libraries write to standard error on their own, not through FluidSynth's log;
// while a driver opens quietly, they are kept quiet too. Printed as their default handlers do.
void alsaSaid(const char* file, int line, const char* function, int error, const char* format, ...) {
  if (quiet()) {
    return;
  }
  std::fprintf(stderr, "ALSA lib %s:%i:(%s) ", file, line, function);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  if (error != 0) {
    std::fprintf(stderr, ": %s", std::strerror(error < 0 ? -error : error));
  }
  std::fputc('\n', stderr);
}

void jackSaid(const char* message) {
  if (!quiet()) {
    std::fprintf(stderr, "%s\n", message);
  }
}

// The libraries are FluidSynth's, already loaded with it: found by name, so that ZUMORI needs
// neither to build.
template <typename Function>
Function* findLoaded(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}

using AlsaHandler = void(const char*, int, const char*, int, const char*, ...);
using JackHandler = void(const char*);

}  // namespace

void FluidLog::install() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
      fluid_set_log_function(level, route, nullptr);
    }
    if (auto* setAlsaHandler = findLoaded<int(AlsaHandler*)>("snd_lib_error_set_handler")) {
      setAlsaHandler(alsaSaid);
    }
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
      if (auto* setJackHandler = findLoaded<void(JackHandler*)>(name)) {
        setJackHandler(jackSaid);
      }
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
