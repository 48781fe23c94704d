// Whether a PipeWire server may be listening, told from where its socket would be, so that a
// machine without PipeWire never readies its library.
#include "scoped_environment.h"
#include "sound/pipewire_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>

namespace {

// Each row sets up one arrangement of variables and at most one file; the test builds it in a
// fresh folder and compares pipeWireMayListen's answer with mayListen. The folder's path is known
// only at run time, so these constant rows carry {} in its place.
struct SocketPlace {
  const char* what;
  const char* remote;           // PIPEWIRE_REMOTE, with {} for the test's folder; unset when null
  const char* pipewireRuntime;  // PIPEWIRE_RUNTIME_DIR, likewise
  const char* runtime;          // XDG_RUNTIME_DIR, likewise
  const char* socket;           // the file made, below the test's folder; none when null
  bool mayListen;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct;
// without it a failure prints raw bytes.
void PrintTo(const SocketPlace& place, std::ostream* out) { *out << place.what; }

// Several rows put a socket where it must not count: with pipewire-7 asked for, a file at
// run/pipewire-0 still gives false.
constexpr std::array kPlaces{
    SocketPlace{"the default socket in the runtime folder", nullptr, nullptr, "{}/run", "run/pipewire-0", true},
    SocketPlace{"no socket in the runtime folder", nullptr, nullptr, "{}/run", nullptr, false},
    SocketPlace{"a named socket there", "pipewire-7", nullptr, "{}/run", "run/pipewire-7", true},
    SocketPlace{"a named socket not there, the default one is", "pipewire-7", nullptr, "{}/run", "run/pipewire-0",
                false},
    SocketPlace{"a socket by its path", "{}/elsewhere", nullptr, "{}/run", "elsewhere", true},
    SocketPlace{"a path with nothing at it", "{}/elsewhere", nullptr, "{}/run", "run/pipewire-0", false},
    SocketPlace{"PipeWire's own runtime folder before the desktop's", nullptr, "{}/pw", "{}/run", "pw/pipewire-0", true},
    SocketPlace{"PipeWire's own runtime folder without it", nullptr, "{}/pw", "{}/run", "run/pipewire-0", false},
    SocketPlace{"a system-wide server's socket", nullptr, nullptr, "{}/run", "system/pipewire-0", true},
    SocketPlace{"no folder to look in: PipeWire's library decides", nullptr, nullptr, nullptr, nullptr, true},
};

class PipeWireSocket : public ::testing::TestWithParam<SocketPlace> {};

TEST_P(PipeWireSocket, IsLookedForWherePipeWiresClientLooks) {
  const SocketPlace& place = GetParam();
  QTemporaryDir folder;
  // Made for every row, as opening a file for writing creates no missing parent folder.
  ASSERT_TRUE(QDir(folder.path()).mkpath("run") && QDir(folder.path()).mkpath("pw") &&
              QDir(folder.path()).mkpath("system"));
  if (place.socket != nullptr) {
    // An empty regular file is enough here: nothing listens on it.
    QFile made(folder.filePath(place.socket));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  }
  // "{}/run" becomes the folder's path plus "/run"; "pipewire-7" passes unchanged.
  const auto in = [&folder](const char* value) { return QString(value).replace("{}", folder.path()).toStdString(); };
  ScopedEnvironment environment;
  // A null value unsets its variable, so the machine's own setting cannot decide a row.
  for (const auto& [name, value] : {std::pair{"PIPEWIRE_REMOTE", place.remote},
                                    std::pair{"PIPEWIRE_RUNTIME_DIR", place.pipewireRuntime},
                                    std::pair{"XDG_RUNTIME_DIR", place.runtime}, std::pair<const char*, const char*>{"USERPROFILE", nullptr}}) {
    value != nullptr ? environment.set(name, in(value)) : environment.unset(name);
  }
  EXPECT_EQ(pipeWireMayListen(folder.filePath("system").toStdString()), place.mayListen);
}

// Test names allow no spaces, so the index names them, Case0 to Case9, and the printed row tells
// which is which.
INSTANTIATE_TEST_SUITE_P(Places, PipeWireSocket, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
