"""The click rhythm of a recording (raw s16le, 48 kHz, mono): each click's
onset, and the gaps between onsets against whole timer ticks (54.925 ms)."""
import array
import sys

RATE = 48000
TICK_MS = 65536 / 1193182 * 1000

samples = array.array("h")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
onsets, lengths = [], []
quiet = RATE  # samples of silence before the current one
start = None
for i, s in enumerate(samples):
    loud = abs(s) > 1000
    if loud and quiet > RATE // 500:  # after at least 2 ms of silence
        onsets.append(i)
        start = i
    if loud:
        quiet = 0
        last = i
    else:
        if quiet == 0 and start is not None:
            lengths.append((last - start + 1) * 1000 / RATE)
        quiet += 1
if len(onsets) < 2:
    print("  fewer than two clicks recorded")
    sys.exit(1)
gaps = [(b - a) * 1000 / RATE for a, b in zip(onsets, onsets[1:])]
# Gaps within a line are one tick (two across a blank); longer ones are the
# title's pauses.
near = [(g, g - round(g / TICK_MS) * TICK_MS) for g in gaps if round(g / TICK_MS) <= 2]
errors = sorted(abs(e) for _, e in near)
print(f"  {len(onsets)} clicks, lengths {min(lengths):.2f} to {max(lengths):.2f} ms")
print(f"  {len(near)} gaps of one or two ticks: from {min(g for g, _ in near):.2f} "
      f"to {max(g for g, _ in near):.2f} ms")
print(f"  off the tick: median {errors[len(errors) // 2]:.3f} ms, "
      f"95 % within {errors[int(len(errors) * 0.95)]:.3f} ms, largest {errors[-1]:.3f} ms")
