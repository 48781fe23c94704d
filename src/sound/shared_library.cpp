/*
 * Opens the library at construction; a failed dlopen is kept as text, not thrown.
 */
#include "sound/shared_library.h"

SharedLibrary::SharedLibrary(const char* file) : file_(file), handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    const char* why = dlerror();
    failure_ = file_ + " could not be opened: " + (why != nullptr ? why : "no reason given");
  }
}
