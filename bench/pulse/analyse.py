#!/usr/bin/env python3
"""Compares a recording of the sink's monitor with the reference decode.
Usage: analyse.py REF.raw REC.raw  (both 16-bit stereo 44.1 kHz)
Prints: exact (the whole reference in one piece), dropouts (silent runs of at least 1 ms
inside the song), and the seconds of song heard.
A stream that starts on the sink is mixed in by a rewind, and the monitor has already passed
on the silence it replaces: the first few ms of any new stream (pacat's too) record as zeros,
so "exact" can only hold where the song does not start a stream of its own."""
import sys
from array import array

ref = open(sys.argv[1], 'rb').read()
rec = open(sys.argv[2], 'rb').read()
rec = rec[:len(rec) - len(rec) % 4]
at = rec.find(ref[:65536])
exact = at >= 0 and at % 4 == 0 and rec[at:at + len(ref)] == ref

s = array('h')
s.frombytes(rec)
frames = len(s) // 2
loud = [i for i in range(0, frames, 16) if abs(s[2 * i]) > 300]
drops = 0
if loud:
    first, last = loud[0], loud[-1]
    run = 0
    for i in range(first, last):
        if s[2 * i] == 0 and s[2 * i + 1] == 0:
            run += 1
        else:
            if run >= 44:
                drops += 1
            run = 0
    heard = (last - first) / 44100
else:
    heard = 0
print(f"exact={'yes' if exact else 'no'} dropouts={drops} heard_s={heard:.2f}")
