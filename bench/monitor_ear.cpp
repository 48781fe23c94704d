/*
 * Records a sink's monitor into one growing array of mono samples and answers questions about it
 * by turning moments on the bench's clock into sample indexes. The recording thread appends each
 * piece together with the time it arrived, and the smallest lag among nearby pieces gives the
 * offset between the two clocks. A query first waits until the stretch it needs has been recorded,
 * then takes the mutex and scans the samples. The waiting step locks the same non-recursive mutex
 * itself, so it has to finish before the query locks.
 */
#include "monitor_ear.h"

#include "threads/thread_priority.h"

#include <pulse/simple.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <limits>

namespace {

using timing::Clock;

// The pieces that place the sink's clock against ours: those recorded within this of the sample.
constexpr std::size_t kNear = MonitorEar::kRate / 2;
// The sound just before a click that a new note must rise above.
constexpr std::size_t kBefore = MonitorEar::kRate / 50;
constexpr auto kLongestWait = std::chrono::seconds(2);
constexpr auto kPoll = std::chrono::milliseconds(5);
// In /proc/<pid>/task/<tid>/stat, counted from the state after the name.
constexpr std::size_t kUserTimeField = 11;
constexpr std::size_t kSystemTimeField = 12;

}  // namespace

MonitorEar::MonitorEar(const std::string& server, const std::string& monitor, Pieces pieces)
    : pieceFrames_(static_cast<int>(pieces)) {
  const std::set<pid_t> before = threadsOfThisProcess();
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 1};
  pa_buffer_attr attributes{};
  attributes.maxlength = std::numeric_limits<std::uint32_t>::max();
  // In bytes: a small piece of 64 frames is 64 * 4 = 256.
  attributes.fragsize = static_cast<std::uint32_t>(pieceFrames_ * sizeof(float));
  int error = 0;
  connection_ = pa_simple_new(server.c_str(), "bench ear", PA_STREAM_RECORD, monitor.c_str(), "monitor", &format,
                              nullptr, &attributes, &error);
  if (connection_ != nullptr) {
    thread_ = std::thread([this] { run(); });
    // A monitor newly connected takes a moment, up to a couple of seconds, to stream.
    const auto deadline = Clock::now() + kLongestWait * 2;
    // Half a second recorded gives the clock offset a full stretch of pieces to choose from. When
    // the time runs out the ear carries on with what it has.
    while (Clock::now() < deadline && recorded() < kNear) {
      std::this_thread::sleep_for(kPoll);
    }
  }
  // The recording's own and PulseAudio's client thread it started.
  std::ranges::set_difference(threadsOfThisProcess(), before, std::back_inserter(threads_));
}

MonitorEar::~MonitorEar() {
  // The flag is looked at between reads, so the join waits for the read in progress. The
  // connection is freed after it because the thread still reads from it until then.
  stopping_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
  if (connection_ != nullptr) {
    pa_simple_free(connection_);
  }
}

void MonitorEar::run() {
  std::vector<float> piece(static_cast<std::size_t>(pieceFrames_));
  int error = 0;
  while (!stopping_ && pa_simple_read(connection_, piece.data(), piece.size() * sizeof(float), &error) == 0) {
    // Taken before the lock, so that waiting for a query that holds the mutex does not count as
    // lateness of the piece.
    const double arrived = secondsOf(Clock::now());
    const std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), piece.begin(), piece.end());
    // The end is exclusive and grows with every piece, the order the binary search in offsetNear
    // relies on.
    pieces_.push_back({samples_.size(), arrived});
  }
}

std::size_t MonitorEar::recorded() const {
  const std::lock_guard lock(mutex_);
  return samples_.size();
}

double MonitorEar::secondsOf(Clock::time_point at) const { return std::chrono::duration<double>(at - start_).count(); }

double MonitorEar::offsetNear(std::size_t sample) const {
  const auto from = std::ranges::lower_bound(pieces_, sample > kNear ? sample - kNear : 0, {}, &Piece::end);
  double offset = std::numeric_limits<double>::max();
  for (auto piece = from; piece != pieces_.end() && piece->end <= sample + kNear; ++piece) {
    // Delay can only make this difference larger, so the smallest is the nearest to the truth: a
    // piece ending at sample 48000 that arrives at 1.502 s gives 0.502, and a prompter one giving
    // 0.501 wins.
    offset = std::min(offset, piece->arrivedAfterStart - double(piece->end) / kRate);
  }
  return offset;
}

std::optional<std::size_t> MonitorEar::recordedThrough(Clock::time_point at, std::chrono::milliseconds after) {
  const auto deadline = Clock::now() + after + kLongestWait;
  while (Clock::now() < deadline) {
    {
      const std::lock_guard lock(mutex_);
      if (!pieces_.empty()) {
        // Worked out anew at each poll from the latest half second of pieces. A moment 3.0 s after
        // the start with an offset of 0.5 is sample 120000, and 200 ms after it needs 129600
        // recorded.
        const double offset = offsetNear(pieces_.back().end);
        const double seconds = std::max(0.0, secondsOf(at) - offset);
        const auto sample = static_cast<std::size_t>(seconds * kRate);
        const auto needed = sample + static_cast<std::size_t>(after.count()) * kRate / 1000;
        if (samples_.size() >= needed) {
          return sample;
        }
      }
    }
    std::this_thread::sleep_for(kPoll);
  }
  return std::nullopt;
}

std::optional<Clock::time_point> MonitorEar::onsetAfter(Clock::time_point click, float rise,
                                                        std::chrono::milliseconds within) {
  const auto clicked = recordedThrough(click, within);
  // A click less than 960 samples, 20 ms, into the recording has too little before it to compare
  // with.
  if (!clicked || *clicked < kBefore) {
    return std::nullopt;
  }
  const std::lock_guard lock(mutex_);
  // Placed again with the pieces around the click: the sink's clock is steady, but pieces may be lost.
  const double offset = offsetNear(*clicked);
  const auto first = static_cast<std::size_t>(std::max(0.0, secondsOf(click) - offset) * kRate);
  float before = 0;
  for (std::size_t i = first - kBefore; i < first; ++i) {
    before = std::max(before, std::abs(samples_[i]));
  }
  const std::size_t last = std::min(samples_.size(), first + static_cast<std::size_t>(within.count()) * kRate / 1000);
  for (std::size_t i = first; i < last; ++i) {
    // Either sign counts: with 0.02 the loudest before the click and a rise of 0.001, a sample
    // must pass 0.021.
    if (std::abs(samples_[i]) > before + rise) {
      return start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(offset + double(i) / kRate));
    }
  }
  return std::nullopt;
}

bool MonitorEar::silentBefore(Clock::time_point at, std::chrono::milliseconds length, float quiet) {
  const auto end = recordedThrough(at, std::chrono::milliseconds(0));
  if (!end) {
    // False also when the moment was not recorded in time, not just when something sounded.
    return false;
  }
  const std::lock_guard lock(mutex_);
  const auto frames = static_cast<std::size_t>(length.count()) * kRate / 1000;
  const std::size_t from = *end > frames ? *end - frames : 0;
  return std::all_of(samples_.begin() + static_cast<std::ptrdiff_t>(from),
                     samples_.begin() + static_cast<std::ptrdiff_t>(*end), [quiet](float s) { return std::abs(s) <= quiet; });
}

int MonitorEar::gapsBetween(Clock::time_point from, Clock::time_point to, int frames, float quiet) {
  const auto first = recordedThrough(from, std::chrono::milliseconds(0));
  const auto last = recordedThrough(to, std::chrono::milliseconds(0));
  if (!first || !last) {
    return -1;
  }
  const std::lock_guard lock(mutex_);
  int gaps = 0;
  int silent = 0;
  for (std::size_t i = *first; i < *last; ++i) {
    silent = std::abs(samples_[i]) <= quiet ? silent + 1 : 0;
    // Equality counts a long silence once, at the moment it reaches the length: with 32 frames,
    // 100 silent samples make one gap and 31 make none.
    if (silent == frames) {
      ++gaps;
    }
  }
  return gaps;
}

std::chrono::nanoseconds MonitorEar::processorTime() const {
  const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
  double seconds = 0;
  for (const int thread : threads_) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the name in brackets, which may hold spaces: user time is the 12th, system the 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> field(std::istream_iterator<std::string>(fields), {});
    // Both times are in clock ticks since the thread began, so callers take the difference of two
    // readings; at 100 ticks a second, 150 and 50 make 2 s.
    if (field.size() > kSystemTimeField) {
      seconds += (std::stod(field[kUserTimeField]) + std::stod(field[kSystemTimeField])) * tick;
    }
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}
