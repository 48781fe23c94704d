#pragma once
// Reads SoundFonts on a FluidSynth synthesiser of its own that never plays, so that the one that
// plays goes on while a large file is read. A SoundFont read moves to the playing synthesiser; the
// reader lives as long as that one does, because FluidSynth reads the samples later through it.
#include <string>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_sfont_t;

enum class SoundFontLoad { Loaded, Missing, Unreadable };

class SoundFontReader;

// A SoundFont read and not yet playing; given back to its reader and unloaded when dropped.
class ReadSoundFont {
public:
  ReadSoundFont() = default;
  ReadSoundFont(SoundFontReader& reader, _fluid_sfont_t* font) : reader_(&reader), font_(font) {}
  explicit ReadSoundFont(SoundFontLoad failed) : load_(failed) {}
  ReadSoundFont(ReadSoundFont&& other) noexcept;
  ReadSoundFont& operator=(ReadSoundFont&& other) noexcept;
  ~ReadSoundFont();

  SoundFontLoad load() const { return load_; }
  bool holds() const { return font_ != nullptr; }
  // The SoundFont, from now on the caller's to add to a synthesiser, which then owns it.
  _fluid_sfont_t* take();

private:
  void drop();

  SoundFontReader* reader_ = nullptr;
  _fluid_sfont_t* font_ = nullptr;
  SoundFontLoad load_ = SoundFontLoad::Loaded;
};

class SoundFontReader {
public:
  SoundFontReader() = default;
  ~SoundFontReader();
  SoundFontReader(const SoundFontReader&) = delete;
  SoundFontReader& operator=(const SoundFontReader&) = delete;

  // Reads the file's instruments; their samples are read only when one is chosen. Slow for a large
  // file. From one thread only.
  ReadSoundFont read(const char* path);

private:
  friend class ReadSoundFont;
  // Made at the first read: a player that never changes SoundFont costs no memory for it. False
  // when FluidSynth could not make it.
  bool start();
  // From any thread: there is a synthesiser by then.
  void unload(_fluid_sfont_t* font);

  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
};
