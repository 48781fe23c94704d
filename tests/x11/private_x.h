#pragma once
// An X server of the tests' own (Xvfb, on a display it picks itself, stopped by its process id),
// its keyboard layout switched as a player switches it, and real key presses made on it through the
// X test extension: the X server turns each into the event a keyboard's key would give, with the
// layout's keysym and the key's own code.
#include <sys/types.h>

#include <string>
#include <vector>

class PrivateX {
public:
  // Starts Xvfb and waits until it names its display; throws when it does not come up.
  PrivateX();
  PrivateX(const PrivateX&) = delete;
  PrivateX& operator=(const PrivateX&) = delete;
  ~PrivateX();

  // What a client sets as DISPLAY to reach it, such as ":7".
  const std::string& display() const { return display_; }

  // setxkbmap with these arguments (a layout, and "-variant", a variant...) on this server; throws
  // when it fails.
  void useLayout(const std::vector<std::string>& arguments) const;

  // The key with this X key code (Linux's code + 8) pressed and released, as a finger would.
  void pressKey(unsigned keyCode) const;

private:
  // Ends Xvfb, if it runs, and lets go of the display.
  void stop();

  pid_t pid_ = -1;
  std::string display_;
  struct XTest;
  XTest* xtest_ = nullptr;
};
