// libsndfile, opened on first use (see sound/shared_library.h): only a take rendered to WAV or FLAC
// needs it, and it brings half a dozen audio codecs' libraries with it.
#include "sound/shared_library.h"

#include <sndfile.h>

namespace {

struct Functions {
  decltype(&::sf_open_fd) open = nullptr;
  decltype(&::sf_strerror) error = nullptr;
  decltype(&::sf_writef_short) write = nullptr;
  decltype(&::sf_close) close = nullptr;
};

void lookUpAll(SharedLibrary& library, Functions& functions) {
  library.lookUp("sf_open_fd", functions.open);
  library.lookUp("sf_strerror", functions.error);
  library.lookUp("sf_writef_short", functions.write);
  library.lookUp("sf_close", functions.close);
}

const Functions& functions() { return functionsOf<Functions>("libsndfile.so.1", lookUpAll); }

}  // namespace

// The definitions the rest of ZUMORI links to, each passing the call on to the library's own.
extern "C" {

SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* sfinfo, int close_desc) {
  return functions().open(fd, mode, sfinfo, close_desc);
}

const char* sf_strerror(SNDFILE* sndfile_) { return functions().error(sndfile_); }

sf_count_t sf_writef_short(SNDFILE* sndfile_, const short* ptr, sf_count_t frames) {
  return functions().write(sndfile_, ptr, frames);
}

int sf_close(SNDFILE* sndfile_) { return functions().close(sndfile_); }

}  // extern "C"
