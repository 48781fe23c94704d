#pragma once
// MIDI files written byte by byte in a test: a header, tracks of timed messages, and the damage a
// test wants to do to them.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline void addVariable(Bytes& out, std::uint32_t value) {
  Bytes groups;
  do {
    groups.insert(groups.begin(), std::uint8_t(value & 0x7F));
    value >>= 7;
  } while (value != 0);
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
    groups[i] |= 0x80;
  }
  out.insert(out.end(), groups.begin(), groups.end());
}

inline void addBig(Bytes& out, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out.push_back(std::uint8_t(value >> (8 * i)));
  }
}

// A track's events: each a delta time and the bytes that follow it, as written.
struct TrackText {
  Bytes body;
  TrackText& at(std::uint32_t delta, std::initializer_list<std::uint8_t> message) {
    addVariable(body, delta);
    body.insert(body.end(), message);
    return *this;
  }
  TrackText& tempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter) {
    return at(delta, {0xFF, 0x51, 0x03, std::uint8_t(microsecondsPerQuarter >> 16),
                      std::uint8_t(microsecondsPerQuarter >> 8), std::uint8_t(microsecondsPerQuarter)});
  }
  TrackText& end(std::uint32_t delta = 0) { return at(delta, {0xFF, 0x2F, 0x00}); }
};

inline Bytes chunk(const std::string& id, const Bytes& body, std::uint32_t length) {
  Bytes out(id.begin(), id.end());
  addBig(out, length, 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes chunk(const std::string& id, const Bytes& body) { return chunk(id, body, std::uint32_t(body.size())); }

inline Bytes midiFile(std::uint16_t format, std::uint16_t division, const std::vector<TrackText>& tracks,
                      int declaredTracks = -1) {
  Bytes header;
  addBig(header, format, 2);
  addBig(header, declaredTracks < 0 ? std::uint32_t(tracks.size()) : std::uint32_t(declaredTracks), 2);
  addBig(header, division, 2);
  Bytes out = chunk("MThd", header);
  for (const TrackText& track : tracks) {
    const Bytes body = chunk("MTrk", track.body);
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}
