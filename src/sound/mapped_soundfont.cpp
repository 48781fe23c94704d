#include "sound/mapped_soundfont.h"

#include <fluidsynth.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace soundfont {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are used in place, as the file stores them");

// Record sizes of the format's header lists.
constexpr std::size_t kPresetHeaderBytes = 38;
constexpr std::size_t kBagBytes = 4;
constexpr std::size_t kModulatorBytes = 10;
constexpr std::size_t kGeneratorBytes = 4;
constexpr std::size_t kInstrumentBytes = 22;
constexpr std::size_t kSampleHeaderBytes = 46;
constexpr std::size_t kNameBytes = 20;

// Generator numbers of the format that this reader treats apart.
constexpr std::uint16_t kKeyRange = 43;
constexpr std::uint16_t kVelocityRange = 44;
constexpr std::uint16_t kInstrument = 41;
constexpr std::uint16_t kSampleId = 53;
constexpr std::uint16_t kLastDefinedGenerator = 58;  // overridingRootKey
// The format's unused and reserved numbers.
constexpr std::array<std::uint16_t, 7> kUnusedGenerators{14, 18, 19, 20, 42, 49, 55};
// Sample addressing, key and velocity overrides, sample modes, exclusive class and root key mean
// nothing at preset level, where the format says to ignore them.
constexpr std::array<std::uint16_t, 13> kInstrumentOnlyGenerators{0, 1, 2, 3, 4, 12, 45, 46, 47, 50, 54, 57, 58};
constexpr std::uint16_t kRomSample = 0x8000;
constexpr std::uint16_t kCompressedSample = 0x10;
constexpr int kMostModulatorsInAZone = 64;  // a voice holds no more

struct Chunk {
  std::string_view id;
  std::span<const std::byte> data;
};

std::uint16_t word(std::span<const std::byte> at, std::size_t offset) {
  std::uint16_t value;
  std::memcpy(&value, at.data() + offset, sizeof value);
  return value;
}

std::uint32_t dword(std::span<const std::byte> at, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, at.data() + offset, sizeof value);
  return value;
}

std::string_view fourCc(std::span<const std::byte> at, std::size_t offset) {
  return {reinterpret_cast<const char*>(at.data() + offset), 4};
}

std::string name(std::span<const std::byte> record) {
  const auto* text = reinterpret_cast<const char*>(record.data());
  return std::string(text, strnlen(text, kNameBytes));
}

// The chunks one after another in data; nothing when one claims more than is there.
std::optional<std::vector<Chunk>> chunks(std::span<const std::byte> data) {
  std::vector<Chunk> found;
  std::size_t at = 0;
  while (data.size() - at >= 8) {
    const std::uint32_t size = dword(data, at + 4);
    if (size > data.size() - at - 8) {
      return std::nullopt;
    }
    found.push_back({fourCc(data, at), data.subspan(at + 8, size)});
    at += 8 + size + (size % 2);
    at = std::min(at, data.size());
  }
  return found;
}

const Chunk* find(const std::vector<Chunk>& list, std::string_view id) {
  const auto chunk = std::ranges::find(list, id, &Chunk::id);
  return chunk == list.end() ? nullptr : &*chunk;
}

// A LIST chunk's type and the chunks it holds.
std::optional<std::vector<Chunk>> listOf(const std::vector<Chunk>& top, std::string_view type) {
  for (const Chunk& chunk : top) {
    if (chunk.id == "LIST" && chunk.data.size() >= 4 && fourCc(chunk.data, 0) == type) {
      return chunks(chunk.data.subspan(4));
    }
  }
  return std::nullopt;
}

// A header list's records, which end with a terminal one: nothing unless there are at least two
// (one real, one terminal) of whole size, or one for the modulator and generator lists.
std::optional<std::size_t> records(const Chunk* chunk, std::size_t bytes, std::size_t fewest) {
  if (chunk == nullptr || chunk->data.size() % bytes != 0 || chunk->data.size() / bytes < fewest) {
    return std::nullopt;
  }
  return chunk->data.size() / bytes;
}

bool ignored(std::uint16_t id, bool presetLevel) {
  if (id > kLastDefinedGenerator || std::ranges::find(kUnusedGenerators, id) != kUnusedGenerators.end()) {
    return true;
  }
  return presetLevel && std::ranges::find(kInstrumentOnlyGenerators, id) != kInstrumentOnlyGenerators.end();
}

// A modulator source as FluidSynth takes it: its number, and its kind as flags. False when the
// source is not one a voice can follow.
bool source(std::uint16_t operand, std::uint8_t& number, std::uint8_t& flags) {
  number = operand & 0x7f;
  const bool controller = (operand & 0x80) != 0;
  const unsigned type = operand >> 10;
  if (type > 3) {
    return false;
  }
  flags = static_cast<std::uint8_t>((controller ? FLUID_MOD_CC : FLUID_MOD_GC) |
                                    ((operand & 0x100) != 0 ? FLUID_MOD_NEGATIVE : FLUID_MOD_POSITIVE) |
                                    ((operand & 0x200) != 0 ? FLUID_MOD_BIPOLAR : FLUID_MOD_UNIPOLAR) |
                                    std::array{FLUID_MOD_LINEAR, FLUID_MOD_CONCAVE, FLUID_MOD_CONVEX,
                                               FLUID_MOD_SWITCH}[type]);
  if (controller) {
    // Bank select, data entry, the parameter numbers and the channel mode messages drive nothing.
    constexpr std::array<int, 8> kNotSources{0, 6, 32, 38, 98, 99, 100, 101};
    return number < 120 && std::ranges::find(kNotSources, number) == kNotSources.end();
  }
  constexpr std::array<int, 7> kGeneralSources{FLUID_MOD_NONE,         FLUID_MOD_VELOCITY,        FLUID_MOD_KEY,
                                                FLUID_MOD_KEYPRESSURE, FLUID_MOD_CHANNELPRESSURE, FLUID_MOD_PITCHWHEEL,
                                                FLUID_MOD_PITCHWHEELSENS};
  return std::ranges::find(kGeneralSources, number) != kGeneralSources.end();
}

// The modulator a record describes, or nothing when a voice could make no use of it: a source it
// cannot follow, no primary source, or a destination that is another modulator or no generator.
std::optional<Modulator> modulator(std::span<const std::byte> record) {
  Modulator made;
  const std::uint16_t destination = word(record, 2);
  if (!source(word(record, 0), made.source, made.sourceFlags) ||
      !source(word(record, 6), made.amountSource, made.amountSourceFlags) ||
      ((made.sourceFlags & FLUID_MOD_CC) == 0 && made.source == FLUID_MOD_NONE) ||
      destination > kLastDefinedGenerator) {
    return std::nullopt;
  }
  if ((made.amountSourceFlags & FLUID_MOD_CC) == 0 && made.amountSource == FLUID_MOD_NONE) {
    made.amountSourceFlags &= ~FLUID_MOD_BIPOLAR;  // "none" is a constant 1
  }
  made.destination = destination;
  // Only the linear transform is defined: any other disables the modulator.
  made.amount = word(record, 8) == 0 ? static_cast<std::int16_t>(word(record, 4)) : 0;
  return made;
}

// Reads the zones of the presets' or the instruments' bags into the bank.
class ZoneReader {
public:
  ZoneReader(Bank& bank, std::span<const std::byte> bags, std::span<const std::byte> generators,
             std::span<const std::byte> modulators, bool presetLevel, std::size_t targets)
      : bank_(bank), bags_(bags), generators_(generators), modulators_(modulators),
        presetLevel_(presetLevel), targets_(targets) {}

  // The zones of bags first..end (end excluded); nothing when the bags point outside their lists.
  std::optional<Part> read(std::size_t first, std::size_t end) {
    const std::size_t bagCount = bags_.size() / kBagBytes;
    if (first > end || end >= bagCount) {
      return std::nullopt;
    }
    Part part;
    part.firstZone = static_cast<std::uint32_t>(bank_.zones.size());
    for (std::size_t bag = first; bag < end; ++bag) {
      std::optional<Zone> zone = this->zone(bag, part.global ? part.global->range : Range{});
      if (!zone) {
        return std::nullopt;
      }
      if (zone->target != kNoTarget) {
        if (zone->target < targets_) {
          bank_.zones.push_back(*zone);
        }
      } else if (bag == first) {
        part.global = zone;  // a zone that plays nothing is global only when it comes first
      }
    }
    part.zoneEnd = static_cast<std::uint32_t>(bank_.zones.size());
    return part;
  }

private:
  static constexpr std::uint32_t kNoTarget = 0xffffffff;

  std::optional<Zone> zone(std::size_t bag, Range inherited) {
    const std::size_t firstGenerator = word(bags_, bag * kBagBytes), generatorEnd = word(bags_, (bag + 1) * kBagBytes);
    const std::size_t firstModulator = word(bags_, bag * kBagBytes + 2),
                      modulatorEnd = word(bags_, (bag + 1) * kBagBytes + 2);
    if (firstGenerator > generatorEnd || generatorEnd > generators_.size() / kGeneratorBytes ||
        firstModulator > modulatorEnd || modulatorEnd > modulators_.size() / kModulatorBytes) {
      return std::nullopt;
    }
    Zone zone;
    zone.range = inherited;
    zone.target = kNoTarget;
    zone.firstGenerator = static_cast<std::uint32_t>(bank_.generators.size());
    for (std::size_t index = firstGenerator; index < generatorEnd && zone.target == kNoTarget; ++index) {
      const auto record = generators_.subspan(index * kGeneratorBytes, kGeneratorBytes);
      const std::uint16_t id = word(record, 0);
      const auto low = std::to_integer<std::uint8_t>(record[2]), high = std::to_integer<std::uint8_t>(record[3]);
      if (id == kKeyRange || id == kVelocityRange) {
        if (low <= high && high <= 127) {
          (id == kKeyRange ? zone.range.keyLow : zone.range.velocityLow) = low;
          (id == kKeyRange ? zone.range.keyHigh : zone.range.velocityHigh) = high;
        }
      } else if (id == (presetLevel_ ? kInstrument : kSampleId)) {
        zone.target = word(record, 2);  // the zone's last generator: any after it are ignored
      } else if (!ignored(id, presetLevel_)) {
        bank_.generators.push_back({id, static_cast<std::int16_t>(word(record, 2))});
      }
    }
    zone.generatorEnd = static_cast<std::uint32_t>(bank_.generators.size());
    zone.firstModulator = static_cast<std::uint32_t>(bank_.modulators.size());
    for (std::size_t index = firstModulator; index < modulatorEnd; ++index) {
      if (std::optional<Modulator> made = modulator(modulators_.subspan(index * kModulatorBytes, kModulatorBytes))) {
        // Of two alike in one zone, the later stands.
        const auto zoneModulators = std::span(bank_.modulators).subspan(zone.firstModulator);
        const auto same = std::ranges::find_if(zoneModulators, [&](const Modulator& m) { return m.sameAs(*made); });
        if (same != zoneModulators.end()) {
          *same = *made;
        } else if (zoneModulators.size() < kMostModulatorsInAZone) {
          bank_.modulators.push_back(*made);
        }
      }
    }
    zone.modulatorEnd = static_cast<std::uint32_t>(bank_.modulators.size());
    return zone;
  }

  Bank& bank_;
  std::span<const std::byte> bags_, generators_, modulators_;
  bool presetLevel_;
  std::size_t targets_;
};

}  // namespace

std::optional<Bank> readBank(std::span<const std::byte> file) {
  if (file.size() < 12 || fourCc(file, 0) != "RIFF" || fourCc(file, 8) != "sfbk") {
    return std::nullopt;
  }
  const std::size_t formBytes = std::min<std::size_t>(dword(file, 4), file.size() - 8);
  if (formBytes < 4) {
    return std::nullopt;  // a form too short to hold even its own type
  }
  const auto top = chunks(file.subspan(12, formBytes - 4));
  if (!top) {
    return std::nullopt;
  }
  const auto info = listOf(*top, "INFO");
  const auto sampleData = listOf(*top, "sdta");
  const auto headers = listOf(*top, "pdta");
  if (!info || !sampleData || !headers) {
    return std::nullopt;
  }
  const Chunk* version = find(*info, "ifil");
  const Chunk* frames = find(*sampleData, "smpl");
  // Version 3 holds compressed samples; 24-bit samples carry a second data chunk. FluidSynth's own
  // loader reads both.
  if (version == nullptr || version->data.size() < 4 || word(version->data, 0) != 2 || frames == nullptr ||
      find(*sampleData, "sm24") != nullptr) {
    return std::nullopt;
  }
  const Chunk *presetHeaders = find(*headers, "phdr"), *presetBags = find(*headers, "pbag"),
              *presetModulators = find(*headers, "pmod"), *presetGenerators = find(*headers, "pgen"),
              *instrumentHeaders = find(*headers, "inst"), *instrumentBags = find(*headers, "ibag"),
              *instrumentModulators = find(*headers, "imod"), *instrumentGenerators = find(*headers, "igen"),
              *sampleHeaders = find(*headers, "shdr");
  const auto presetCount = records(presetHeaders, kPresetHeaderBytes, 2);
  const auto instrumentCount = records(instrumentHeaders, kInstrumentBytes, 2);
  const auto sampleCount = records(sampleHeaders, kSampleHeaderBytes, 2);
  if (!presetCount || !instrumentCount || !sampleCount || !records(presetBags, kBagBytes, 1) ||
      !records(instrumentBags, kBagBytes, 1) || !records(presetModulators, kModulatorBytes, 1) ||
      !records(instrumentModulators, kModulatorBytes, 1) || !records(presetGenerators, kGeneratorBytes, 1) ||
      !records(instrumentGenerators, kGeneratorBytes, 1)) {
    return std::nullopt;
  }

  Bank bank;
  bank.sampleDataOffset = static_cast<std::size_t>(frames->data.data() - file.data());
  bank.sampleFrames = frames->data.size() / 2;
  for (std::size_t index = 0; index + 1 < *sampleCount; ++index) {
    const auto record = sampleHeaders->data.subspan(index * kSampleHeaderBytes, kSampleHeaderBytes);
    Sample sample;
    sample.name = name(record);
    sample.start = dword(record, 20);
    sample.end = dword(record, 24);
    sample.loopStart = std::clamp(dword(record, 28), sample.start, std::max(sample.start, sample.end));
    sample.loopEnd = std::clamp(dword(record, 32), sample.start, std::max(sample.start, sample.end));
    sample.rate = dword(record, 36);
    const auto root = std::to_integer<int>(record[40]);
    sample.rootKey = root <= 127 ? root : 60;  // 255: unpitched, played as written
    sample.correction = static_cast<std::int8_t>(std::to_integer<std::uint8_t>(record[41]));
    const std::uint16_t type = word(record, 44);
    if ((type & kCompressedSample) != 0 && (type & kRomSample) == 0) {
      return std::nullopt;
    }
    sample.usable = (type & kRomSample) == 0 && sample.start < sample.end && sample.end <= bank.sampleFrames &&
                    sample.rate > 0;
    bank.samples.push_back(std::move(sample));
  }

  ZoneReader instrumentZones(bank, instrumentBags->data, instrumentGenerators->data, instrumentModulators->data,
                             false, bank.samples.size());
  for (std::size_t index = 0; index + 1 < *instrumentCount; ++index) {
    const auto record = instrumentHeaders->data.subspan(index * kInstrumentBytes, kInstrumentBytes * 2);
    std::optional<Part> instrument = instrumentZones.read(word(record, 20), word(record, 20 + kInstrumentBytes));
    if (!instrument) {
      return std::nullopt;
    }
    bank.instruments.push_back(std::move(*instrument));
  }
  ZoneReader presetZones(bank, presetBags->data, presetGenerators->data, presetModulators->data, true,
                         bank.instruments.size());
  for (std::size_t index = 0; index + 1 < *presetCount; ++index) {
    const auto record = presetHeaders->data.subspan(index * kPresetHeaderBytes, kPresetHeaderBytes * 2);
    std::optional<Part> part = presetZones.read(word(record, 24), word(record, 24 + kPresetHeaderBytes));
    if (!part) {
      return std::nullopt;
    }
    bank.presets.push_back({name(record), word(record, 22), word(record, 20), std::move(*part)});
  }
  return bank;
}

}  // namespace soundfont

namespace {

using soundfont::Bank;
using soundfont::Generator;
using soundfont::Modulator;
using soundfont::Part;
using soundfont::Zone;

constexpr int kGenerators = GEN_LAST;
constexpr std::uint16_t kAttenuationGenerator = 48;
// Attenuation in a SoundFont is scaled as the hardware the format was made for scales it, and as
// FluidSynth's own loader does, so that a file sounds the same through either.
constexpr double kAttenuationScale = 0.4;

// A SoundFont cut short on disk while mapped (rewritten in place by an editor) would end ZUMORI
// with SIGBUS at the next note that reads past the new end. The pages of a guarded mapping that
// the file no longer holds read as silence instead. Files replaced whole (a package upgrade, an
// editor's safe save) never get here: the mapping keeps the old file.
struct GuardedRange {
  std::atomic<std::uintptr_t> begin{0}, end{0};
};

class ShrunkFileGuard {
public:
  static void guard(const std::byte* at, std::size_t size) {
    install();
    for (GuardedRange& range : ranges_) {
      std::uintptr_t none = 0;
      if (range.begin.compare_exchange_strong(none, reinterpret_cast<std::uintptr_t>(at))) {
        range.end.store(reinterpret_cast<std::uintptr_t>(at) + size);
        return;
      }
    }
  }
  static void unguard(const std::byte* at) {
    for (GuardedRange& range : ranges_) {
      if (range.begin.load() == reinterpret_cast<std::uintptr_t>(at)) {
        range.end.store(0);
        range.begin.store(0);
      }
    }
  }

private:
  static void install() {
    static std::once_flag installed;
    std::call_once(installed, [] {
      struct sigaction action {};
      action.sa_sigaction = onBusError;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      sigaction(SIGBUS, &action, &previous_);
    });
  }

  static void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (const GuardedRange& range : ranges_) {
      if (address >= range.begin.load() && address < range.end.load()) {
        void* at = reinterpret_cast<void*>(address & ~(page - 1));
        if (::mmap(at, page, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
          return;  // the read is made again, of zeros
        }
      }
    }
    // Not a guarded mapping: as it would have been without the guard.
    if ((previous_.sa_flags & SA_SIGINFO) != 0 && previous_.sa_sigaction != nullptr) {
      previous_.sa_sigaction(signal, info, context);
    } else if (previous_.sa_handler != SIG_DFL && previous_.sa_handler != SIG_IGN) {
      previous_.sa_handler(signal);
    } else {
      ::signal(SIGBUS, SIG_DFL);
      ::raise(SIGBUS);
    }
  }

  static inline std::array<GuardedRange, 32> ranges_{};  // more SoundFonts than are ever loaded at once
  static inline struct sigaction previous_ {};
};

// A file mapped read-only, unmapped when dropped.
class Mapping {
public:
  static std::optional<Mapping> of(const char* path) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
      return std::nullopt;
    }
    struct stat status {};
    void* at = MAP_FAILED;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      at = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    }
    if (at == MAP_FAILED) {
      ::close(descriptor);
      return std::nullopt;
    }
    ShrunkFileGuard::guard(static_cast<const std::byte*>(at), static_cast<std::size_t>(status.st_size));
    return Mapping(descriptor, static_cast<const std::byte*>(at), static_cast<std::size_t>(status.st_size));
  }
  Mapping(Mapping&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)), at_(std::exchange(other.at_, nullptr)), size_(other.size_) {}
  Mapping& operator=(Mapping&&) = delete;
  ~Mapping() {
    if (at_ != nullptr) {
      ShrunkFileGuard::unguard(at_);
      ::munmap(const_cast<std::byte*>(at_), size_);
    }
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }

  std::span<const std::byte> bytes() const { return {at_, size_}; }

  // Reads these bytes into the page cache now, on the thread that chooses the instrument, as
  // FluidSynth's own loader reads a chosen preset's samples: the thread that renders must never
  // wait for the disk. Pages already cached are left; none come into this process's memory until
  // they are played.
  void readAhead(std::size_t offset, std::size_t length) const {
    const std::size_t page = pageSize();
    const std::size_t first = offset / page * page;
    const std::size_t end = std::min(size_, offset + length);
    if (first >= end) {
      return;
    }
    std::vector<unsigned char> cached((end - first + page - 1) / page);
    if (::mincore(const_cast<std::byte*>(at_) + first, end - first, cached.data()) != 0) {
      return;
    }
    constexpr std::size_t kMostPagesAtOnce = 64;
    std::vector<std::byte> scratch;
    for (std::size_t from = 0; from < cached.size();) {
      std::size_t to = from;
      while (to < cached.size() && (cached[to] & 1) == 0 && to - from < kMostPagesAtOnce) {
        ++to;
      }
      if (to == from) {
        ++from;
        continue;
      }
      const std::size_t at = first + from * page, bytes = std::min((to - from) * page, size_ - at);
      scratch.resize(bytes);
      if (::pread(descriptor_, scratch.data(), bytes, static_cast<off_t>(at)) < 0) {
        return;
      }
      from = to;
    }
  }

  // Lets the pages of these bytes go from this process's memory; they stay in the page cache.
  void release(std::size_t offset, std::size_t length) const {
    const std::size_t page = pageSize();
    const std::size_t first = (offset + page - 1) / page * page;
    const std::size_t end = std::min(size_, offset + length) / page * page;
    if (first < end) {
      ::madvise(const_cast<std::byte*>(at_) + first, end - first, MADV_DONTNEED);
    }
  }

private:
  Mapping(int descriptor, const std::byte* at, std::size_t size) : descriptor_(descriptor), at_(at), size_(size) {}

  static std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

  int descriptor_;
  const std::byte* at_;
  std::size_t size_;
};

class MappedSoundFont;

struct PresetEntry {
  MappedSoundFont* font;
  std::size_t index;  // into the bank's presets
};

// Every SoundFont read this way that is still loaded, in whichever synthesiser: a SoundFont read
// apart on another synthesiser is moved into the one that plays, so its loader cannot know them.
class LoadedFonts {
public:
  static void add(MappedSoundFont* font) {
    const std::lock_guard lock(mutex_);
    fonts().push_back(font);
  }
  static void remove(MappedSoundFont* font) {
    const std::lock_guard lock(mutex_);
    std::erase(fonts(), font);
  }
  template <typename Each>
  static void forEach(Each each) {
    const std::lock_guard lock(mutex_);
    for (MappedSoundFont* font : fonts()) {
      each(*font);
    }
  }

private:
  // Never destroyed: an output's keeper left running at quit may free the last synthesiser, and
  // its fonts, after exit has begun destroying the process's statics.
  static std::vector<MappedSoundFont*>& fonts() {
    static auto* const loaded = new std::vector<MappedSoundFont*>;
    return *loaded;
  }
  static inline std::mutex mutex_;  // nothing to destroy
};

// The voices a font started, so that it is not unmapped while one still plays. As many as the
// synthesiser has voices are ever playing at once; entries of voices that ended are reused.
class StartedVoices {
public:
  void add(fluid_voice_t* voice) {
    if (count_ == kKept) {
      const auto ended = std::remove_if(started_.begin(), started_.begin() + count_,
                                        [](const Started& s) { return !s.stillPlaying(); });
      count_ = static_cast<std::size_t>(ended - started_.begin());
    }
    if (count_ < kKept) {
      started_[count_++] = {voice, fluid_voice_get_id(voice)};
    }
  }
  bool anyPlaying() const {
    return std::ranges::any_of(std::span(started_).first(count_), &Started::stillPlaying);
  }

private:
  struct Started {
    fluid_voice_t* voice = nullptr;
    unsigned int id = 0;
    // A voice is reused for later notes, which give it a new id.
    bool stillPlaying() const { return fluid_voice_get_id(voice) == id && fluid_voice_is_playing(voice) != 0; }
  };
  static constexpr std::size_t kKept = 1024;
  std::array<Started, kKept> started_{};
  std::size_t count_ = 0;
};

class MappedSoundFont {
public:
  MappedSoundFont(std::string path, Mapping mapping, Bank bank)
      : path_(std::move(path)), mapping_(std::move(mapping)), bank_(std::move(bank)) {}
  MappedSoundFont(const MappedSoundFont&) = delete;
  MappedSoundFont& operator=(const MappedSoundFont&) = delete;
  ~MappedSoundFont() {
    for (fluid_preset_t* preset : presets_) {
      delete_fluid_preset(preset);
    }
    for (fluid_sample_t* sample : samples_) {
      delete_fluid_sample(sample);
    }
    for (fluid_mod_t* modulator : modulators_) {
      delete_fluid_mod(modulator);
    }
  }

  // Makes FluidSynth's samples, modulators and presets over the bank; false when it could not.
  bool make(fluid_sfont_t* font) {
    const auto* data = reinterpret_cast<const short*>(mapping_.bytes().data() + bank_.sampleDataOffset);
    for (const soundfont::Sample& sample : bank_.samples) {
      fluid_sample_t* made = nullptr;
      if (sample.usable) {
        made = new_fluid_sample();
        if (made == nullptr) {
          return false;
        }
        samples_.push_back(made);
        // FluidSynth reads the frames in place: it never writes to them, though its API asks for
        // pointers to modifiable data.
        if (fluid_sample_set_sound_data(made, const_cast<short*>(data + sample.start), nullptr, sample.end - sample.start,
                                        sample.rate, 0) != FLUID_OK ||
            fluid_sample_set_loop(made, sample.loopStart - sample.start, sample.loopEnd - sample.start) != FLUID_OK ||
            fluid_sample_set_pitch(made, sample.rootKey, sample.correction) != FLUID_OK) {

          return false;
        }
        fluid_sample_set_name(made, sample.name.c_str());
      }
      sampleOf_.push_back(made);
    }
    for (const Modulator& modulator : bank_.modulators) {
      fluid_mod_t* made = new_fluid_mod();
      if (made == nullptr) {
        return false;
      }
      modulators_.push_back(made);
      fluid_mod_set_source1(made, modulator.source, modulator.sourceFlags);
      fluid_mod_set_source2(made, modulator.amountSource, modulator.amountSourceFlags);
      fluid_mod_set_dest(made, modulator.destination);
      fluid_mod_set_amount(made, modulator.amount);
    }
    // In bank and program order, as FluidSynth lists presets; of two alike, the first in the file.
    std::vector<std::size_t> order(bank_.presets.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
      order[index] = index;
    }
    std::ranges::stable_sort(order, {}, [this](std::size_t index) {
      return std::pair(bank_.presets[index].bank, bank_.presets[index].program);
    });
    entries_.reserve(order.size());
    for (std::size_t index : order) {
      entries_.push_back({this, index});
      fluid_preset_t* preset = new_fluid_preset(font, presetName, presetBank, presetProgram, noteOn, keptPreset);
      if (preset == nullptr) {
        return false;
      }
      presets_.push_back(preset);
      fluid_preset_set_data(preset, &entries_.back());
    }
    return true;
  }

  const char* path() const { return path_.c_str(); }

  fluid_preset_t* preset(int bank, int program) const {
    const auto found = std::ranges::lower_bound(entries_, std::pair(bank, program), {}, [this](const PresetEntry& entry) {
      return std::pair(bank_.presets[entry.index].bank, bank_.presets[entry.index].program);
    });
    if (found == entries_.end() || bank_.presets[found->index].bank != bank ||
        bank_.presets[found->index].program != program) {
      return nullptr;
    }
    warm(bank_.presets[found->index]);
    return presets_[static_cast<std::size_t>(found - entries_.begin())];
  }

  fluid_preset_t* next() { return iterated_ < presets_.size() ? presets_[iterated_++] : nullptr; }
  void restart() { iterated_ = 0; }

  bool inUse() const { return voices_.anyPlaying(); }

  // Lets every page of the samples go from this process's memory. A voice still sounding reads
  // its pages back from the page cache as it goes.
  void releaseSamples() const { mapping_.release(bank_.sampleDataOffset, bank_.sampleFrames * 2); }

private:
  static const soundfont::Preset& of(fluid_preset_t* preset) {
    const auto* entry = static_cast<const PresetEntry*>(fluid_preset_get_data(preset));
    return entry->font->bank_.presets[entry->index];
  }
  static const char* presetName(fluid_preset_t* preset) { return of(preset).name.c_str(); }
  static int presetBank(fluid_preset_t* preset) { return of(preset).bank; }
  static int presetProgram(fluid_preset_t* preset) { return of(preset).program; }
  // Presets live as long as their font, which frees them.
  static void keptPreset(fluid_preset_t*) {}
  static int noteOn(fluid_preset_t* preset, fluid_synth_t* synth, int channel, int key, int velocity) {
    const auto* entry = static_cast<const PresetEntry*>(fluid_preset_get_data(preset));
    return entry->font->play(entry->font->bank_.presets[entry->index], synth, channel, key, velocity);
  }

  // Starts a voice for every sample the key and velocity reach through the preset's zones, each
  // with the instrument's generators set and the preset's added, as the format lays down. Runs on
  // the synthesiser's thread: it allocates nothing.
  int play(const soundfont::Preset& preset, fluid_synth_t* synth, int channel, int key, int velocity) {
    const Part& part = preset.part;
    // Backwards, as FluidSynth's own loader goes, so that voices are made in the same order.
    for (std::uint32_t p = part.zoneEnd; p-- > part.firstZone;) {
      const Zone& presetZone = bank_.zones[p];
      if (!presetZone.range.holds(key, velocity)) {
        continue;
      }
      const Part& instrument = bank_.instruments[presetZone.target];
      for (std::uint32_t i = instrument.zoneEnd; i-- > instrument.firstZone;) {
        const Zone& zone = bank_.zones[i];
        fluid_sample_t* sample = sampleOf_[zone.target];
        if (sample == nullptr || !zone.range.holds(key, velocity)) {
          continue;
        }
        fluid_voice_t* voice = fluid_synth_alloc_voice(synth, sample, channel, key, velocity);
        if (voice == nullptr) {
          return FLUID_FAILED;
        }
        apply(voice, instrument.global, zone, Level::Instrument);
        apply(voice, part.global, presetZone, Level::Preset);
        fluid_synth_start_voice(synth, voice);
        voices_.add(voice);
      }
    }
    return FLUID_OK;
  }

  // An instrument's generators set the voice's; a preset's add to them. Its modulators replace
  // the voice's alike ones at instrument level and add to them at preset level.
  enum class Level { Instrument, Preset };

  // A zone's generators over its global zone's (the zone's own win), then its modulators.
  void apply(fluid_voice_t* voice, const std::optional<Zone>& global, const Zone& zone, Level level) const {
    std::array<float, kGenerators> amount{};
    std::array<bool, kGenerators> given{};
    for (const Zone* from : {global ? &*global : nullptr, &zone}) {
      if (from == nullptr) {
        continue;
      }
      for (std::uint32_t g = from->firstGenerator; g < from->generatorEnd; ++g) {
        const Generator& generator = bank_.generators[g];
        amount[generator.id] = static_cast<float>(
            generator.id == kAttenuationGenerator ? generator.amount * kAttenuationScale : generator.amount);
        given[generator.id] = true;
      }
    }
    for (int id = 0; id < kGenerators; ++id) {
      if (given[id]) {
        (level == Level::Instrument ? fluid_voice_gen_set : fluid_voice_gen_incr)(voice, id, amount[id]);
      }
    }
    addModulators(voice, global, zone, level == Level::Instrument ? FLUID_VOICE_OVERWRITE : FLUID_VOICE_ADD);
  }

  // The zone's modulators, then its global zone's that the zone does not replace.
  void addModulators(fluid_voice_t* voice, const std::optional<Zone>& global, const Zone& zone, int mode) const {
    const auto add = [&](std::uint32_t m) {
      // Added at preset level, a modulator of no amount changes nothing.
      if (mode == FLUID_VOICE_OVERWRITE || bank_.modulators[m].amount != 0) {
        fluid_voice_add_mod(voice, modulators_[m], mode);
      }
    };
    for (std::uint32_t m = zone.firstModulator; m < zone.modulatorEnd; ++m) {
      add(m);
    }
    if (!global) {
      return;
    }
    for (std::uint32_t m = global->firstModulator; m < global->modulatorEnd; ++m) {
      const auto local = std::span(bank_.modulators).subspan(zone.firstModulator, zone.modulatorEnd - zone.firstModulator);
      if (std::ranges::none_of(local, [&](const Modulator& own) { return own.sameAs(bank_.modulators[m]); })) {
        add(m);
      }
    }
  }

  // Reads a preset's samples into the page cache when it is chosen, so that its first notes find
  // them at hand.
  void warm(const soundfont::Preset& preset) const {
    for (std::uint32_t p = preset.part.firstZone; p < preset.part.zoneEnd; ++p) {
      const Part& instrument = bank_.instruments[bank_.zones[p].target];
      for (std::uint32_t i = instrument.firstZone; i < instrument.zoneEnd; ++i) {
        const soundfont::Sample& sample = bank_.samples[bank_.zones[i].target];
        if (sample.usable) {
          mapping_.readAhead(bank_.sampleDataOffset + std::size_t{sample.start} * 2,
                             std::size_t{sample.end - sample.start} * 2);
        }
      }
    }
  }

  std::string path_;
  Mapping mapping_;
  Bank bank_;
  std::vector<fluid_sample_t*> samples_;   // those made, to free
  std::vector<fluid_sample_t*> sampleOf_;  // by the bank's sample index; none for an unusable one
  std::vector<fluid_mod_t*> modulators_;   // by the bank's modulator index
  std::vector<PresetEntry> entries_;       // in bank and program order
  std::vector<fluid_preset_t*> presets_;   // alongside entries_
  std::size_t iterated_ = 0;
  StartedVoices voices_;
};

MappedSoundFont* fontOf(fluid_sfont_t* font) { return static_cast<MappedSoundFont*>(fluid_sfont_get_data(font)); }

const char* fontName(fluid_sfont_t* font) { return fontOf(font)->path(); }
fluid_preset_t* fontPreset(fluid_sfont_t* font, int bank, int program) { return fontOf(font)->preset(bank, program); }
void fontIterationStart(fluid_sfont_t* font) { fontOf(font)->restart(); }
fluid_preset_t* fontIterationNext(fluid_sfont_t* font) { return fontOf(font)->next(); }

// FluidSynth asks again later while a voice still plays from the font.
int freeFont(fluid_sfont_t* font) {
  MappedSoundFont* mapped = fontOf(font);
  if (mapped != nullptr && mapped->inUse()) {
    return FLUID_FAILED;
  }
  LoadedFonts::remove(mapped);
  delete mapped;
  delete_fluid_sfont(font);
  return FLUID_OK;
}

fluid_sfont_t* load(fluid_sfloader_t*, const char* path) {
  std::optional<Mapping> mapping = Mapping::of(path);
  if (!mapping) {
    return nullptr;
  }
  std::optional<Bank> bank = soundfont::readBank(mapping->bytes());
  if (!bank) {
    return nullptr;
  }
  // The headers are in the bank now. Reading them mapped the pages around them too, samples
  // among them (the page cache holds files in large pieces): all go until a note plays them.
  mapping->release(0, mapping->bytes().size());
  fluid_sfont_t* font = new_fluid_sfont(fontName, fontPreset, fontIterationStart, fontIterationNext, freeFont);
  if (font == nullptr) {
    return nullptr;
  }
  auto mapped = std::make_unique<MappedSoundFont>(path, std::move(*mapping), std::move(*bank));
  if (!mapped->make(font)) {
    delete_fluid_sfont(font);
    return nullptr;
  }
  LoadedFonts::add(mapped.get());
  fluid_sfont_set_data(font, mapped.release());
  return font;
}

}  // namespace

fluid_sfloader_t* newMappedSoundFontLoader() { return new_fluid_sfloader(load, delete_fluid_sfloader); }

void releaseMappedSamples() {
  LoadedFonts::forEach([](const MappedSoundFont& font) { font.releaseSamples(); });
}
