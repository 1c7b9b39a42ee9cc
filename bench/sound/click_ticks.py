"""The title's clicks in a recording (raw s16le, 48 kHz, mono, or a WAV
file): how many, and how far each onset is from a whole number of timer
ticks (54.925 ms) after the first one's.

    click_ticks.py FILE [EXPECTED_CLICKS]

Exits 1 when a click is missing (fewer than EXPECTED_CLICKS) or an onset is
1 ms or more off its tick."""
import array
import sys

RATE = 48000
TICK = 65536 / 1193182 * RATE  # samples

with open(sys.argv[1], "rb") as f:
    data = f.read()
if data[:4] == b"RIFF":
    data = data[44:]
samples = array.array("h")
samples.frombytes(data[: len(data) // 2 * 2])
onsets = []
quiet = RATE  # samples of silence before the current one
for i, s in enumerate(samples):
    if abs(s) > 1000:
        if quiet > RATE // 500:  # after at least 2 ms of silence
            onsets.append(i)
        quiet = 0
    else:
        quiet += 1
expected = int(sys.argv[2]) if len(sys.argv) > 2 else None
if not onsets:
    print("  no click recorded")
    sys.exit(1)
first = onsets[0]
errors = []
for o in onsets:
    ticks = round((o - first) / TICK)
    errors.append((o - first - ticks * TICK) * 1000 / RATE)
worst = max(errors, key=abs)
gaps = [(b - a) / TICK for a, b in zip(onsets, onsets[1:])]
print(f"  {len(onsets)} clicks, the first at {first * 1000 / RATE:.1f} ms of the recording; "
      f"off the first one's tick grid by at most {abs(worst):.3f} ms "
      f"(largest early {min(errors):.3f}, late {max(errors):.3f} ms); "
      f"longest gap {max(gaps) if gaps else 0:.1f} ticks")
bad = [(k, e) for k, e in enumerate(errors) if abs(e) >= 1.0]
for k, e in bad[:10]:
    print(f"    click {k + 1}: {e:+.3f} ms off its tick")
ok = not bad and (expected is None or len(onsets) == expected)
if expected is not None and len(onsets) != expected:
    print(f"    expected {expected} clicks")
sys.exit(0 if ok else 1)
