#pragma once
// A library opened on first use rather than as the program starts. FluidSynth, PulseAudio and
// libsndfile, with the dozens of libraries they need in turn (SDL, GLib, libinstpatch, the audio
// codecs...), take longer to load than ZUMORI's window takes to show; the sound starts only once it
// has shown. For each, a file defines every function of it ZUMORI calls, each passing the call on
// to the library's own, looked up here once; the rest of the code calls the library as usual.
#include "core/handler_guard.h"

#include <dlfcn.h>

#include <string>
#include <utility>

class SharedLibrary {
public:
  // Opens file (never closed again: threads of the library may run until the process ends).
  explicit SharedLibrary(const char* file);

  // Looks up the function called name; a missing one is a failure.
  template <typename Function>
  void lookUp(const char* name, Function& function) {
    function = handle_ == nullptr ? nullptr : reinterpret_cast<Function>(dlsym(handle_, name));
    if (function == nullptr && failure_.empty()) {
      failure_ = file_ + " has no " + name;
    }
  }

  // Why the library or one of its functions could not be had; empty when all were.
  const std::string& failure() const { return failure_; }

private:
  std::string file_;
  void* handle_ = nullptr;
  std::string failure_;
};

// A library's functions, opened and looked up (by lookUpAll) the first time they are asked for,
// once per process: Functions is a struct of pointers, one for each function called. Throws
// Failure when the library or one of the functions could not be had; so does every call after.
template <typename Functions>
const Functions& functionsOf(const char* file, void (*lookUpAll)(SharedLibrary&, Functions&)) {
  static const std::pair<Functions, std::string> opened = [file, lookUpAll] {
    SharedLibrary library(file);
    Functions functions;
    lookUpAll(library, functions);
    return std::pair{functions, library.failure()};
  }();
  if (!opened.second.empty()) {
    throw Failure(opened.second);
  }
  return opened.first;
}

// For a list of a library's functions given as FUNCTION(return type, name, (parameters),
// (arguments)): a pointer to each in Functions, each looked up in lookUpAll, and each defined to
// pass the call on through functions(), the file's own accessor to functionsOf.
#define ZUMORI_LIBRARY_POINTER(ret, name, params, args) decltype(&::name) name = nullptr;
#define ZUMORI_LIBRARY_LOOK_UP(ret, name, params, args) library.lookUp(#name, functions.name);
#define ZUMORI_LIBRARY_FORWARD(ret, name, params, args) \
  ret name params { return functions().name args; }
