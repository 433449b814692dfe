#!/usr/bin/env python3
"""Writes the guide's hint chime (assets/sounds/tol_hint.wav).

Two soft bell tones a fifth apart (E6, then B6 over it), each a few
harmonics with an exponential decay and a short fade-in, 16-bit mono at
44.1 kHz, about 0.45 s. Deterministic: the same file every run.

    scripts/make-hint-chime.py [output.wav]
"""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 44100
LENGTH_S = 0.45
PEAK = 0.5  # of full scale: a hint, not an alarm

# (start in s, base frequency in Hz, gain)
NOTES = [(0.0, 1318.51, 1.0), (0.09, 1975.53, 0.8)]
# (harmonic, relative level): a bell-like spectrum
PARTIALS = [(1.0, 1.0), (2.0, 0.35), (3.01, 0.12)]


def sample(t: float) -> float:
    value = 0.0
    for start, base, gain in NOTES:
        local = t - start
        if local < 0:
            continue
        attack = min(1.0, local / 0.006)
        for harmonic, level in PARTIALS:
            decay = math.exp(-local * (9.0 + 4.0 * harmonic))
            value += gain * level * attack * decay * math.sin(2 * math.pi * base * harmonic * local)
    # The last 30 ms fade to silence so the end never clicks.
    tail = LENGTH_S - t
    if tail < 0.03:
        value *= max(0.0, tail / 0.03)
    return value


def main() -> None:
    root = Path(__file__).resolve().parent.parent
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "assets" / "sounds" / "tol_hint.wav"
    frames = [sample(i / RATE) for i in range(int(RATE * LENGTH_S))]
    top = max(abs(v) for v in frames) or 1.0
    data = b"".join(struct.pack("<h", int(round(v / top * PEAK * 32767))) for v in frames)
    out.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(out), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


if __name__ == "__main__":
    main()
