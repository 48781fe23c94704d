/*
 * Assembles a SoundFont 2 file in memory from nested RIFF chunks. tinySoundFont joins the INFO,
 * sdta and pdta lists, in that order, under one RIFF header; chunk supplies the size and padding
 * for the lists and what they hold, and word and dword write the little-endian fields. The preset,
 * instrument and sample tables refer to one another by record index, so a record added to one
 * table means correcting the indexes that point past it. Nothing is shared between calls: the
 * helpers append to the array they are given or return a new one.
 */
#include "sound/tiny_soundfont.h"

#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

// Field widths and generator numbers of the SoundFont 2 format.
constexpr int kNameBytes = 20;
constexpr quint16 kVersionMajor = 2;
constexpr quint16 kVersionMinor = 1;
constexpr quint16 kInstrumentGenerator = 41;
constexpr quint16 kSampleIdGenerator = 53;
constexpr quint16 kSampleModesGenerator = 54;
constexpr quint16 kLoopContinuously = 1;
constexpr quint16 kMonoSample = 1;
constexpr int kModulatorBytes = 10;
// Every sample is followed by at least 46 zero data points.
constexpr int kSampleGuard = 46;

constexpr quint32 kSampleFrames = 100;
// The loop of 80 frames is exactly one period of the sine, so the jump from frame 90 back to 10
// meets the same phase.
constexpr quint32 kLoopStart = 10;
constexpr quint32 kLoopEnd = 90;
constexpr quint32 kSampleRate = 44100;
constexpr quint8 kRootKey = 60;
constexpr double kAmplitude = 8000;

void word(QByteArray& out, quint16 value) {
  char bytes[sizeof value];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof bytes);
}

void dword(QByteArray& out, quint32 value) {
  char bytes[sizeof value];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof bytes);
}

void name(QByteArray& out, const QByteArray& text) {
  // Cut to 19 bytes so that at least one zero ends the 20-byte field.
  QByteArray field = text.left(kNameBytes - 1);
  field.resize(kNameBytes, '\0');
  out.append(field);
}

QByteArray chunk(const char* id, const QByteArray& data) {
  QByteArray out(id, 4);
  // Three bytes of data give a size of 3 and a chunk of 12 bytes: the pad byte is written but not
  // counted.
  dword(out, static_cast<quint32>(data.size()));
  out.append(data);
  if (data.size() % 2 != 0) {
    out.append('\0');
  }
  return out;
}

QByteArray list(const char* type, const QByteArray& chunks) { return chunk("LIST", QByteArray(type, 4) + chunks); }

QByteArray info(const QByteArray& title) {
  QByteArray version;
  word(version, kVersionMajor);
  word(version, kVersionMinor);
  QByteArray chunks = chunk("ifil", version) + chunk("isng", QByteArray("EMU8000", 8));
  if (!title.isEmpty()) {
    // Zero-terminated, and padded to an even length inside the chunk, as FluidSynth insists.
    QByteArray text = title + '\0';
    if (text.size() % 2 != 0) {
      text += '\0';
    }
    chunks += chunk("INAM", text);
  }
  return list("INFO", chunks);
}

QByteArray samples() {
  QByteArray data;
  for (quint32 frame = 0; frame < kSampleFrames + kSampleGuard; ++frame) {
    const double wave = frame < kSampleFrames ? std::sin(2 * std::numbers::pi * frame / (kLoopEnd - kLoopStart)) : 0;
    // Goes through qint16 because converting a negative double straight to an unsigned type is
    // undefined; the second cast keeps the bit pattern.
    word(data, static_cast<quint16>(static_cast<qint16>(kAmplitude * wave)));
  }
  return list("sdta", chunk("smpl", data));
}

void presetHeader(QByteArray& out, const QByteArray& title, quint16 preset, quint16 firstBag) {
  name(out, title);
  word(out, preset);
  word(out, 0);  // bank
  word(out, firstBag);
  dword(out, 0);  // library, genre and morphology: reserved
  dword(out, 0);
  dword(out, 0);
}

// One zone per preset, naming the one instrument; the terminal records close the lists.
QByteArray presets(const std::vector<int>& programs) {
  // Preset i uses bag i, and bag i starts at generator i, so one index serves all three tables.
  QByteArray headers, bags, generators;
  quint16 index = 0;
  for (int program : programs) {
    presetHeader(headers, "Tiny " + QByteArray::number(program), static_cast<quint16>(program - 1), index);
    word(bags, index);
    word(bags, 0);
    word(generators, kInstrumentGenerator);
    word(generators, 0);
    ++index;
  }
  // Its bag index, the number of presets, marks where the last preset's zones end. An empty list
  // of programs leaves just these closing records.
  presetHeader(headers, "EOP", 0, index);
  word(bags, index);
  word(bags, 0);
  word(generators, 0);
  word(generators, 0);
  return chunk("phdr", headers) + chunk("pbag", bags) + chunk("pmod", QByteArray(kModulatorBytes, '\0')) +
         chunk("pgen", generators);
}

QByteArray instrumentAndSample() {
  QByteArray instruments, bags, generators, sampleHeaders;
  name(instruments, "Tiny");
  word(instruments, 0);
  name(instruments, "EOI");
  word(instruments, 1);
  word(bags, 0);
  word(bags, 0);
  word(bags, 2);  // the zone's two generators end here
  word(bags, 0);
  word(generators, kSampleModesGenerator);
  word(generators, kLoopContinuously);
  word(generators, kSampleIdGenerator);  // the sample comes last in a zone
  word(generators, 0);
  word(generators, 0);
  word(generators, 0);
  name(sampleHeaders, "Tiny sine");
  for (quint32 value : {quint32{0}, kSampleFrames, kLoopStart, kLoopEnd, kSampleRate}) {
    dword(sampleHeaders, value);
  }
  sampleHeaders.append(static_cast<char>(kRootKey));
  sampleHeaders.append('\0');  // pitch correction
  word(sampleHeaders, 0);      // linked sample
  word(sampleHeaders, kMonoSample);
  name(sampleHeaders, "EOS");
  // Blank remainder of the closing record: 26 bytes after the name, as in the real record above
  // it.
  sampleHeaders.append(QByteArray(4 * 5 + 2 + 2 + 2, '\0'));
  return chunk("inst", instruments) + chunk("ibag", bags) + chunk("imod", QByteArray(kModulatorBytes, '\0')) +
         chunk("igen", generators) + chunk("shdr", sampleHeaders);
}

}  // namespace

QByteArray tinySoundFont(const QByteArray& title, const std::vector<int>& programs) {
  const QByteArray form = QByteArray("sfbk") + info(title) + samples() +
                          list("pdta", presets(programs) + instrumentAndSample());
  QByteArray out("RIFF");
  // Counts "sfbk" and the lists, but not "RIFF" or the size itself.
  dword(out, static_cast<quint32>(form.size()));
  return out + form;
}
