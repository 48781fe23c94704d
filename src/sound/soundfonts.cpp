/*
 * Finds SoundFont files on disk, names them and tells whether they can be played. The naming and
 * the quick check walk the RIFF chunks by hand, without a synthesiser: riffHeader settles the kind
 * and the announced length, and findChunk steps to the INFO list and then to the INAM text in it.
 * checkSoundFont runs the quick check first and only then loads the file into a short-lived
 * FluidSynth synthesiser to go through its presets. Problems come back as translated sentences, an
 * empty string meaning none.
 */
#include "sound/soundfonts.h"

#include "sound/synth_settings.h"

#include <fluidsynth.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>

#include <array>
#include <memory>
#include <optional>

namespace {

// Below each of the system's data folders (XDG_DATA_DIRS: /usr/local/share and /usr/share unless
// the desktop or a sandbox says otherwise), where packages and administrators install SoundFonts.
constexpr std::array<const char*, 3> kSystemFolders{"sounds/sf2", "sounds/sf3", "soundfonts"};
constexpr char kPlayerFolder[] = "soundfonts";  // below the player's own data folder
const QStringList kFilePatterns{QStringLiteral("*.sf2"), QStringLiteral("*.sf3"), QStringLiteral("*.dls")};

// A RIFF file: "RIFF", the size of what follows, the form; then chunks of a four-letter id, a size
// and the data, padded to an even length. SF2 and SF3 are the form "sfbk", DLS is "DLS ".
constexpr qint64 kChunkHeaderBytes = 8;
constexpr qint64 kRiffHeaderBytes = 12;
constexpr qint64 kIdBytes = 4;
// Enough for any real header; they bound the walk through a damaged or hostile file.
constexpr int kMostChunks = 64;
constexpr qint64 kLongestName = 256;

struct RiffHeader {
  QByteArray form;
  qint64 bytes = 0;  // the whole file, as the header announces it
};

struct Chunk {
  QByteArray id;
  qint64 dataAt = 0;
  qint64 bytes = 0;
  // The pad byte is not counted in bytes: 5 bytes of data at 20 put the next header at 26, not 25.
  qint64 nextAt() const { return dataAt + bytes + (bytes % 2); }
};

// Leaves the file positioned at the chunk's data, which riffHeader and findChunk rely on to read
// the form or the list type next. Gives nothing when fewer than 8 bytes are left.
std::optional<Chunk> chunkAt(QFile& file, qint64 at) {
  if (!file.seek(at)) {
    return std::nullopt;
  }
  const QByteArray header = file.read(kChunkHeaderBytes);
  if (header.size() != kChunkHeaderBytes) {
    return std::nullopt;
  }
  // The 32-bit size is widened to qint64, so adding offsets to it cannot wrap.
  return Chunk{header.left(kIdBytes), at + kChunkHeaderBytes, qFromLittleEndian<quint32>(header.constData() + kIdBytes)};
}

std::optional<RiffHeader> riffHeader(QFile& file) {
  const auto riff = chunkAt(file, 0);
  if (!riff || riff->id != "RIFF") {
    return std::nullopt;
  }
  const QByteArray form = file.read(kIdBytes);
  if (form.size() != kIdBytes) {
    return std::nullopt;
  }
  // The size field leaves out the 8 bytes of the chunk header: 1000 there means a file of 1008.
  return RiffHeader{form, riff->dataAt + riff->bytes};
}

bool isSoundFontForm(const QByteArray& form) { return form == "sfbk" || form == "DLS "; }

// The first chunk with the id among those from..to, or, with a list type, the first list of it.
std::optional<Chunk> findChunk(QFile& file, qint64 from, qint64 to, const QByteArray& id,
                               const QByteArray& listType = {}) {
  qint64 at = from;
  // Each step moves on by at least the 8 header bytes, even past an empty chunk, and kMostChunks
  // stops the walk through a file of many tiny ones.
  for (int count = 0; count < kMostChunks && at + kChunkHeaderBytes <= to; ++count) {
    const auto chunk = chunkAt(file, at);
    if (!chunk) {
      return std::nullopt;
    }
    // The list type is read only once the id matches; the 4 bytes this consumes do not matter,
    // because chunkAt seeks for itself.
    if (chunk->id == id && (listType.isEmpty() || file.read(kIdBytes) == listType)) {
      return chunk;
    }
    at = chunk->nextAt();
  }
  return std::nullopt;
}

// The INAM text of the INFO list, which both SoundFonts and DLS files carry at their top level.
QString infoName(QFile& file) {
  const auto header = riffHeader(file);
  if (!header || !isSoundFontForm(header->form)) {
    return {};
  }
  // The announced length may exceed a truncated file, or fall short of one with trailing bytes;
  // the walk stays within both.
  const qint64 end = std::min(header->bytes, file.size());
  const auto info = findChunk(file, kRiffHeaderBytes, end, "LIST", "INFO");
  if (!info) {
    return {};
  }
  // The dataAt of a list still points at its type, so the chunks inside begin 4 bytes further on.
  const auto name = findChunk(file, info->dataAt + kIdBytes, std::min(info->nextAt(), end), "INAM");
  if (!name || !file.seek(name->dataAt)) {
    return {};
  }
  QByteArray text = file.read(std::min(name->bytes, kLongestName));
  text.truncate(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
  // The format asks for ASCII; files made elsewhere bring UTF-8 or Latin-1.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString decoded = utf8.decode(text);
  if (utf8.hasError()) {
    decoded = QString::fromLatin1(text);
  }
  // A name of blanks alone becomes empty here, so soundFontName falls back to the file name.
  return decoded.simplified();
}

QString say(const char* text) { return QCoreApplication::translate("SoundFonts", text); }

template <typename Pointer, auto Delete>
struct Deleter {
  void operator()(Pointer* pointer) const { Delete(pointer); }
};
using Settings = std::unique_ptr<fluid_settings_t, Deleter<fluid_settings_t, delete_fluid_settings>>;
using Synth = std::unique_ptr<fluid_synth_t, Deleter<fluid_synth_t, delete_fluid_synth>>;

QString fluidSynthDefaultSoundFont() {
  const Settings settings(new_fluid_settings());
  char* value = nullptr;
  if (!settings || fluid_settings_getstr_default(settings.get(), "synth.default-soundfont", &value) != FLUID_OK ||
      value == nullptr) {
    return {};
  }
  return QString::fromLocal8Bit(value);
}

}  // namespace

QString defaultSoundFont() { return QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"); }

SoundFontPlaces installedSoundFontPlaces() {
  SoundFontPlaces places;
  places.files << defaultSoundFont();
  if (const QString fluidSynths = fluidSynthDefaultSoundFont(); !fluidSynths.isEmpty()) {
    places.files << fluidSynths;
  }
  const QString playersOwn = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    // Held back so that the player's own folder comes last, and with one folder below it rather
    // than the system's three.
    if (data == playersOwn) {
      continue;
    }
    for (const char* folder : kSystemFolders) {
      places.folders << QDir(data).filePath(QString::fromLatin1(folder));
    }
  }
  places.folders << QDir(playersOwn).filePath(QString::fromLatin1(kPlayerFolder));
  return places;
}

std::vector<SoundFontFile> findSoundFonts(const SoundFontPlaces& places) {
  std::vector<SoundFontFile> found;
  QSet<QString> seen;
  const auto add = [&](const QFileInfo& file) {
    // Links are resolved, so two paths to one file share this key; it is empty for a missing file
    // or a dangling link, which is then left out.
    const QString real = file.canonicalFilePath();
    if (real.isEmpty() || !file.isFile() || seen.contains(real)) {
      return;
    }
    seen.insert(real);
    found.push_back({file.filePath(), soundFontName(file.filePath()), QFileInfo(real).size()});
  };
  for (const QString& path : places.files) {
    add(QFileInfo(path));
  }
  for (const QString& folder : places.folders) {
    for (const QFileInfo& file : QDir(folder).entryInfoList(kFilePatterns, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
      add(file);
    }
  }
  return found;
}

QString soundFontName(const QString& path) {
  QFile file(path);
  const QString name = file.open(QIODevice::ReadOnly) ? infoName(file) : QString();
  return name.isEmpty() ? QFileInfo(path).fileName() : name;
}

QString soundFontFileProblem(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) {
    return say("%1 does not exist.").arg(path);
  }
  if (info.isDir()) {
    return say("%1 is a folder, not a SoundFont.").arg(path);
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return say("%1 cannot be read: %2.").arg(path, file.errorString());
  }
  const auto header = riffHeader(file);
  if (!header || !isSoundFontForm(header->form)) {
    return say("%1 is not a SoundFont (an SF2, SF3 or DLS file).").arg(path);
  }
  // Only a shorter file is refused; bytes after the announced end pass.
  if (file.size() < header->bytes) {
    return say("%1 is cut short: it has %2 of the %3 bytes its header announces.")
        .arg(path)
        .arg(file.size())
        .arg(header->bytes);
  }
  return {};
}

SoundFontCheck checkSoundFont(const QString& path) {
  SoundFontCheck check{soundFontFileProblem(path), {}};
  if (!check.problem.isEmpty()) {
    return check;
  }
  // Declared before synth so that it is destroyed after it: a FluidSynth synthesiser needs its
  // settings for as long as it lives.
  const Settings settings(new_fluid_settings());
  const bool set = settings && setSetting(settings.get(), "synth.dynamic-sample-loading", 1);
  // A refused setting leaves synth null just as a failed start does, so one message below covers
  // both.
  const Synth synth(set ? new_fluid_synth(settings.get()) : nullptr);
  if (!synth) {
    check.problem = say("FluidSynth could not start to read %1.").arg(path);
    return check;
  }
  const int id = fluid_synth_sfload(synth.get(), QFile::encodeName(path).constData(), 0);
  fluid_sfont_t* sfont = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(synth.get(), id);
  if (sfont == nullptr) {
    check.problem = say("FluidSynth could not load %1: it is damaged, or of a kind this FluidSynth does not read.")
                        .arg(path);
    return check;
  }
  int presets = 0;
  fluid_sfont_iteration_start(sfont);
  while (fluid_preset_t* preset = fluid_sfont_iteration_next(sfont)) {
    ++presets;
    const int program = fluid_preset_get_num(preset);
    // Presets in other banks, such as drums in bank 128, count towards presets but set no bit.
    // Program 0 sets bit 0, General MIDI's program 1.
    if (fluid_preset_get_banknum(preset) == 0 && program >= 0 && program < static_cast<int>(check.generalMidiPrograms.size())) {
      check.generalMidiPrograms.set(static_cast<std::size_t>(program));
    }
  }
  if (presets == 0) {
    check.problem = say("%1 holds no instruments.").arg(path);
  }
  return check;
}
