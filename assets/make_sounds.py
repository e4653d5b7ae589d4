#!/usr/bin/env python3
"""Makes Tappero's two cue sounds from code, deterministically (Python standard library only).

Usage: make_sounds.py OUTDIR
Writes into OUTDIR, each a canonical 44-byte-header PCM WAV, 2 channels, 16 bits:
  on.wav    22050 Hz, 2753 frames (0.125 s): a short high blip near 1.15 kHz, about 40 ms long,
            starting about 30 ms in, then silence
  off.wav   44100 Hz, 17439 frames (0.395 s): a lower tone near 0.58 kHz, loudest at about
            60 ms, then fading out
"""
import math
import os
import struct
import sys


def wav(rate, samples):
    """samples: mono floats in -1..1, written to both channels."""
    data = bytearray()
    for s in samples:
        v = max(-32767, min(32767, int(round(s * 32767))))
        data += struct.pack('<hh', v, v)
    fmt = struct.pack('<HHIIHH', 1, 2, rate, rate * 4, 4, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def on_sound():
    rate, frames = 22050, 2753
    start, length = 0.030, 0.040
    out = []
    for i in range(frames):
        t = i / rate
        u = (t - start) / length
        # A raised-cosine envelope: no click at either end.
        envelope = 0.5 - 0.5 * math.cos(2 * math.pi * u) if 0 <= u <= 1 else 0.0
        out.append(0.55 * envelope * math.sin(2 * math.pi * 1150 * t))
    return wav(rate, out)


def off_sound():
    rate, frames = 44100, 17439
    peak = 0.060
    out = []
    for i in range(frames):
        t = i / rate
        if t < peak:
            envelope = t / peak
        else:
            envelope = math.exp(-(t - peak) / 0.09)
        # Falls slightly in pitch, from 0.65 to 0.5 kHz.
        phase = 2 * math.pi * (650 * t - 0.5 * (150 / 0.395) * t * t)
        out.append(0.5 * envelope * math.sin(phase))
    return wav(rate, out)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in (('on.wav', on_sound()), ('off.wav', off_sound())):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
