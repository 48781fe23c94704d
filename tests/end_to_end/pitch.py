#!/usr/bin/env python3
"""Which note sounds in a recording: reads raw signed 16-bit mono samples at the given rate from
standard input and prints the MIDI note whose harmonics are loudest, and the recording's peak
level (0 to 1). Prints "silent" when nothing rises above the noise floor.

A harmonic product over the first three partials, so that an instrument whose second partial is
louder than its first is still named by its fundamental."""
import math
import struct
import sys

LOWEST, HIGHEST = 36, 96  # C2 to C7: every note the instrument's tests play
PARTIALS = 3
WINDOW_SECONDS = 0.25
SILENCE = 1 / 1000  # peak level below which a recording counts as silent


def frequency(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def power(samples, rate, hz):
    """Goertzel: the power of one frequency in the samples."""
    coefficient = 2 * math.cos(2 * math.pi * hz / rate)
    before = earlier = 0.0
    for sample in samples:
        before, earlier = sample + coefficient * before - earlier, before
    return before * before + earlier * earlier - coefficient * before * earlier


def main():
    rate = int(sys.argv[1])
    data = sys.stdin.buffer.read()
    samples = [value / 32768 for (value,) in struct.iter_unpack("<h", data[: len(data) // 2 * 2])]
    peak = max((abs(s) for s in samples), default=0.0)
    if peak < SILENCE:
        print("silent", f"{peak:.4f}")
        return
    # The loudest stretch: the note's attack, not the silence before it.
    window = int(rate * WINDOW_SECONDS)
    loudest = max(range(len(samples)), key=lambda i: abs(samples[i]))
    start = max(0, min(loudest, len(samples) - window))
    stretch = samples[start : start + window]
    scores = {}
    for note in range(LOWEST, HIGHEST + 1):
        partials = [power(stretch, rate, frequency(note) * k) for k in range(1, PARTIALS + 1)]
        scores[note] = sum(math.log(p + 1e-12) for p in partials)
    print(max(scores, key=scores.get), f"{peak:.4f}")


main()
