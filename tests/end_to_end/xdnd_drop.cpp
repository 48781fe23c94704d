// A file manager's drag for the end-to-end tests: `zumori_xdnd_drop FILE X Y` drags FILE from a
// window of its own onto the window under the point X,Y of the root window and drops it there, as
// a drag source of the X drag-and-drop protocol (XDND, version 5) does. It offers the file as
// text/uri-list, and exits 0 once the window took the drop and said it was done; on a refusal, an
// X error or a window that stops answering it says why in one line on standard error and exits 1.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr long kVersion = 5;
// Each step is one message answered by the window's event loop, which takes milliseconds; a loop
// busy starting the instrument, or slowed several times by the sanitizers, can hold it up for
// seconds. Ten is far beyond that, and short enough to fail a test that would otherwise hang.
constexpr auto kPatience = std::chrono::seconds(10);

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "zumori_xdnd_drop: %s\n", why.c_str());
  std::exit(1);
}

// Xlib's own handler prints several lines and exits with a status of its choosing.
int onXError(Display* display, XErrorEvent* error) {
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  fail("X error: " + std::string(text) + " (request " + std::to_string(error->request_code) + ")");
}

// The file as a URI: every byte but the unreserved ones and the slashes escaped, so that a path with
// spaces or non-ASCII names comes through whole.
std::string fileUri(const std::string& file) {
  char* absolute = realpath(file.c_str(), nullptr);
  if (absolute == nullptr) {
    fail("no file " + file);
  }
  std::string uri = "file://";
  for (const char* at = absolute; *at != '\0'; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    if (std::isalnum(byte) || std::string_view("-._~/").find(*at) != std::string_view::npos) {
      uri += *at;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      uri += escaped;
    }
  }
  std::free(absolute);
  return uri + "\r\n";
}

class Drag {
public:
  Drag(const std::string& file, int x, int y) : uri_(fileUri(file)), x_(x), y_(y) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
      fail("cannot open the display");
    }
    XSetErrorHandler(onXError);
    root_ = DefaultRootWindow(display_);
    for (const auto& [atom, name] :
         {std::pair{&aware_, "XdndAware"}, {&selection_, "XdndSelection"}, {&enter_, "XdndEnter"},
          {&position_, "XdndPosition"}, {&status_, "XdndStatus"}, {&leave_, "XdndLeave"}, {&drop_, "XdndDrop"},
          {&finished_, "XdndFinished"}, {&copy_, "XdndActionCopy"}, {&uriList_, "text/uri-list"},
          {&targets_, "TARGETS"}}) {
      *atom = XInternAtom(display_, name, False);
    }
    // Never mapped: it only owns the selection and receives the target's answers.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    source_ = XCreateWindow(display_, root_, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &attributes);
    deadline_ = std::chrono::steady_clock::now() + kPatience;
  }

  ~Drag() { XCloseDisplay(display_); }

  void run() {
    time_ = serverTime();
    XSetSelectionOwner(display_, selection_, source_, time_);
    if (XGetSelectionOwner(display_, selection_) != source_) {
      fail("could not own XdndSelection");
    }
    target_ = awareWindowAt();
    const long version = std::min(kVersion, awareVersion(target_));
    send(enter_, {static_cast<long>(source_), version << 24, static_cast<long>(uriList_), None, None});
    send(position_, {static_cast<long>(source_), 0, (long(x_) << 16) | y_, static_cast<long>(time_),
                     static_cast<long>(copy_)});
    const XClientMessageEvent status = answer(status_, "XdndStatus");
    if ((status.data.l[1] & 1) == 0) {
      send(leave_, {static_cast<long>(source_), 0, 0, 0, 0});
      XSync(display_, False);
      fail("the window refused the drop");
    }
    send(drop_, {static_cast<long>(source_), 0, static_cast<long>(time_), 0, 0});
    const XClientMessageEvent finished = answer(finished_, "XdndFinished");
    if (version >= 5 && (finished.data.l[1] & 1) == 0) {
      fail("the window finished the drop without taking it");
    }
    if (handedOver_ == 0) {
      fail("the window finished the drop without reading the file's name");
    }
  }

private:
  // A real time of the server's, for the selection and the messages: one that selection owners
  // compare requests against, which CurrentTime is not. A property changed on our own window
  // reports it.
  Time serverTime() {
    XChangeProperty(display_, source_, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    do {
      next(event, "the server's time");
    } while (event.type != PropertyNotify);
    return event.xproperty.time;
  }

  // Walks down from the root through the windows under the point to the first that says it takes
  // drops: the top-level window itself, or its client under a window manager's frame.
  Window awareWindowAt() {
    Window at = root_;
    while (true) {
      int x = 0;
      int y = 0;
      Window child = None;
      XTranslateCoordinates(display_, root_, at, x_, y_, &x, &y, &child);
      if (child == None) {
        fail("no window under " + std::to_string(x_) + "," + std::to_string(y_) + " takes drops");
      }
      if (awareVersion(child) > 0) {
        return child;
      }
      at = child;
    }
  }

  long awareVersion(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    long version = 0;
    if (XGetWindowProperty(display_, window, aware_, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &value) ==
            Success &&
        type == XA_ATOM && format == 32 && count == 1) {
      version = static_cast<long>(*reinterpret_cast<Atom*>(value));
    }
    if (value != nullptr) {
      XFree(value);
    }
    return version;
  }

  void send(Atom type, const std::array<long, 5>& data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target_;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(display_, target_, False, NoEventMask, &event);
    XFlush(display_);
  }

  // The target's next message of the kind, answering its requests for the data meanwhile: a target
  // may read what is dragged as soon as it enters, to decide whether it takes it.
  XClientMessageEvent answer(Atom type, const char* name) {
    XEvent event;
    while (true) {
      next(event, name);
      if (event.type == SelectionRequest) {
        handOver(event.xselectionrequest);
      } else if (event.type == ClientMessage && event.xclient.message_type == type &&
                 static_cast<Window>(event.xclient.data.l[0]) == target_) {
        return event.xclient;
      }
    }
  }

  void handOver(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // An old requestor names no property, meaning the target's own name.
    const Atom property = request.property != None ? request.property : request.target;
    reply.xselection.property = None;
    if (request.selection == selection_ && request.target == uriList_) {
      XChangeProperty(display_, request.requestor, property, uriList_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uri_.data()), static_cast<int>(uri_.size()));
      reply.xselection.property = property;
      ++handedOver_;
    } else if (request.selection == selection_ && request.target == targets_) {
      const Atom offered[] = {targets_, uriList_};
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
      reply.xselection.property = property;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
  }

  void next(XEvent& event, const char* awaited) {
    while (XPending(display_) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        fail(std::string("no ") + awaited + " within " + std::to_string(kPatience.count()) + " s");
      }
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    }
    XNextEvent(display_, &event);
  }

  std::string uri_;
  int x_;
  int y_;
  Display* display_ = nullptr;
  Window root_ = None;
  Window source_ = None;
  Window target_ = None;
  Time time_ = CurrentTime;
  int handedOver_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  Atom aware_ = None, selection_ = None, enter_ = None, position_ = None, status_ = None, leave_ = None,
       drop_ = None, finished_ = None, copy_ = None, uriList_ = None, targets_ = None;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: zumori_xdnd_drop FILE X Y (a point of the root window)\n", stderr);
    return 2;
  }
  Drag(argv[1], std::atoi(argv[2]), std::atoi(argv[3])).run();
  return 0;
}
