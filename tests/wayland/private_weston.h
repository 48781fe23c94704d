#pragma once
// A headless Weston of one test's own, on a socket in a runtime folder of its own, stopped by its
// process id: the Wayland desktop the in-process Wayland tests show the instrument on.
#include <sys/types.h>

#include <string>

class PrivateWeston {
public:
  // Starts Weston and waits until its socket is there; throws when it does not come up.
  PrivateWeston();
  PrivateWeston(const PrivateWeston&) = delete;
  PrivateWeston& operator=(const PrivateWeston&) = delete;
  // Stops Weston and removes its runtime folder.
  ~PrivateWeston();

  // What a client sets as XDG_RUNTIME_DIR and WAYLAND_DISPLAY to reach it.
  const std::string& runtimeFolder() const { return runtime_; }
  static constexpr const char* kSocket = "zumori-wayland";

private:
  // Ends Weston, if it runs, and removes the runtime folder.
  void stop();

  std::string runtime_;
  pid_t pid_ = -1;
};
