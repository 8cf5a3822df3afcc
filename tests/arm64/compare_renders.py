#!/usr/bin/env python3
"""Compares two renders of the same input, 32-bit float WAV files from vorl-render --bits 32f:
every sample within 1e-4 and the difference's energy at least DB (default 100) dB below the
signal's, or with --equal-bits the two equal to the bit. Prints both figures and whether the two
are equal to the bit.
  compare_renders.py NAME REFERENCE.wav OTHER.wav [--db-below DB | --equal-bits]
The shorter render counts as silent after its end: the renderer stops a tail at the first half
second of silence, which a difference far below the bound may move by a block."""
import math
import struct
import sys
from array import array

MAX_DIFFERENCE = 1.0e-4
MIN_DB_BELOW = 100.0
IEEE_FLOAT, EXTENSIBLE = 3, 0xFFFE


def read_float_wav(path):
    """(channels, rate, interleaved samples) of a 32-bit float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    fmt = samples = None
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = struct.unpack_from("<4sI", data, pos)
        body = data[pos + 8 : pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
            if fmt[0] == EXTENSIBLE and len(body) >= 26:
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag != IEEE_FLOAT or bits != 32:
        sys.exit(f"{path}: not 32-bit float samples (format {tag}, {bits} bits)")
    values = array("f")
    values.frombytes(samples[: len(samples) - len(samples) % 4])
    if sys.byteorder != "little":
        values.byteswap()
    return channels, rate, values


def main():
    args = sys.argv[1:]
    equal_bits = args[3:] == ["--equal-bits"]
    min_db_below = float(args[4]) if len(args) == 5 and args[3] == "--db-below" else MIN_DB_BELOW
    if len(args) not in (3, 4, 5) or (len(args) > 3 and not equal_bits and args[3] != "--db-below"):
        sys.exit("usage: compare_renders.py NAME REFERENCE.wav OTHER.wav [--db-below DB | --equal-bits]")
    name, reference_path, other_path = args[:3]
    ref_channels, ref_rate, reference = read_float_wav(reference_path)
    channels, rate, other = read_float_wav(other_path)
    if (channels, rate) != (ref_channels, ref_rate):
        sys.exit(f"{name}: {channels} channels at {rate} Hz against {ref_channels} at {ref_rate} Hz")

    length = max(len(reference), len(other))
    signal = difference = largest = 0.0
    for i in range(length):
        r = reference[i] if i < len(reference) else 0.0
        o = other[i] if i < len(other) else 0.0
        d = abs(o - r)
        signal += r * r
        difference += d * d
        if largest == largest and not d <= largest:  # a NaN, once seen, stays the largest
            largest = d
    identical = len(reference) == len(other) and reference.tobytes() == other.tobytes()

    if signal == 0.0:
        sys.exit(f"{name}: the reference render is silent")
    below = math.inf if difference == 0.0 else 10.0 * math.log10(signal / difference)
    print(f"{name}: {len(reference) // channels} and {len(other) // channels} frames of {channels} channels; "
          f"largest difference {largest:.3g} (bound {MAX_DIFFERENCE:g}); "
          f"difference {below:.1f} dB below the signal (bound {min_db_below:g} dB); "
          f"equal to the bit: {'yes' if identical else 'no'}")
    # Written so that a NaN anywhere fails too.
    if not (largest <= MAX_DIFFERENCE and below >= min_db_below):
        sys.exit(f"{name}: the renders differ by more than the bound")
    if equal_bits and not identical:
        sys.exit(f"{name}: the renders are not equal to the bit")


if __name__ == "__main__":
    main()
