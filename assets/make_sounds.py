#!/usr/bin/env python3
"""Makes Tappero's two cue sounds from code, deterministically (Python standard library only).

Usage: make_sounds.py OUTDIR
Writes into OUTDIR:
  on.wav   the "on" blip: 22050 Hz, 2753 frames (11056 bytes), a short high tone near 1.15 kHz
           sounding for about 40 ms from 30 ms in, silence around it
  off.wav  the "off" tone: 44100 Hz, 17439 frames (69800 bytes), a lower tone gliding from
           about 620 Hz down to 540 Hz, swelling to its loudest at 60 ms, then fading out

Both are 16-bit stereo PCM (the same signal on both channels) with the canonical 44-byte header.
The program copies them byte for byte into the data folder and takes their sizes as the sizes a
valid cue file must have, so the frame counts are part of the format and must not change.
Every edge fades in from zero or out to zero, so playback starts and stops without a click.
"""
import math
import os
import struct
import sys

FULL_SCALE = 32767


def wav(rate, samples):
    """samples: mono floats in -1..1. Returns a 16-bit stereo PCM WAV file (44-byte header)."""
    data = bytearray()
    for s in samples:
        v = max(-FULL_SCALE, min(FULL_SCALE, int(round(s * FULL_SCALE))))
        data += struct.pack('<hh', v, v)
    channels, bits = 2, 16
    block = channels * bits // 8
    header = struct.pack('<4sI4s4sIHHIIHH4sI', b'RIFF', 36 + len(data), b'WAVE', b'fmt ', 16, 1, channels, rate,
                         rate * block, block, bits, b'data', len(data))
    return header + bytes(data)


def rise(x):
    """Raised cosine from 0 (x <= 0) to 1 (x >= 1), smooth at both ends."""
    x = max(0.0, min(1.0, x))
    return 0.5 - 0.5 * math.cos(math.pi * x)


def on_sound():
    rate, frames = 22050, 2753
    start, length = 0.030, 0.040
    attack, release = 0.003, 0.010
    freq = 1150.0
    out = []
    for n in range(frames):
        t = n / rate - start
        if t <= 0 or t >= length:
            out.append(0.0)
            continue
        # A quick attack, a gentle decay while it sounds, and a release that ends at 70 ms.
        env = rise(t / attack) * rise((length - t) / release) * math.exp(-t / 0.08)
        phase = 2 * math.pi * freq * t
        out.append(0.5 * env * (math.sin(phase) + 0.12 * math.sin(2 * phase)))
    return wav(rate, out)


def off_sound():
    rate, frames = 44100, 17439
    duration = frames / rate
    peak = 0.060
    f0, f1 = 620.0, 540.0
    out = []
    phase = 0.0
    for n in range(frames):
        t = n / rate
        # The pitch sinks slowly over the whole sound, which makes it read as "off".
        freq = f0 * (f1 / f0) ** (t / duration)
        if t < peak:
            env = rise(t / peak)
        else:
            # Falls fastest just after the peak and reaches zero, flat, at the last frame.
            env = (1 - (t - peak) / (duration - peak)) ** 2
        out.append(0.5 * env * (math.sin(phase) + 0.1 * math.sin(2 * phase)))
        phase += 2 * math.pi * freq / rate
    return wav(rate, out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, maker in (('on.wav', on_sound), ('off.wav', off_sound)):
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(maker())


if __name__ == '__main__':
    main()
