#!/usr/bin/env python3
"""Seek-to-sound and pause-to-silence at a PulseAudio sink's monitor, the player against mpg123.

A 40 s song, silent for 20 s and loud after: each trial seeks into the silence, waits, then into
the loud part, and times from the command to the first loud bytes at the monitor; then pauses
there and times to the first silent bytes; the player's stop is timed the same way (mpg123's
STOP unloads its song, so it has no such figure). Both players alternate; the monitor is read in small
fragments, so both carry the same reading delay of a few ms.
Usage: seek.py PLAYER SONG ROUNDS TRIALS   (PULSE_SERVER etc. in the environment)"""
import statistics, subprocess, sys, threading, time

player, song, rounds, trials = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
LOUD, QUIET = 6000, 200


class Monitor:
    def __init__(self):
        self.p = subprocess.Popen(['parec', '-d', 'bench.monitor', '--raw', '--format=s16le',
                                   '--rate=44100', '--channels=2', '--latency-msec=2'],
                                  stdout=subprocess.PIPE, bufsize=0)
        self.cv = threading.Condition()
        self.chunks = []  # (arrival, peak)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        while True:
            b = self.p.stdout.read(256)
            if not b:
                return
            now = time.monotonic()
            peak = max(abs(int.from_bytes(b[i:i + 2], 'little', signed=True)) for i in range(0, len(b) - 1, 2))
            with self.cv:
                self.chunks.append((now, peak))
                self.cv.notify_all()

    def first_after(self, t0, test, timeout=2.0):
        end = time.monotonic() + timeout
        with self.cv:
            while time.monotonic() < end:
                for at, peak in self.chunks:
                    if at > t0 and test(peak):
                        return at - t0
                self.cv.wait(0.05)
        return None

    def close(self):
        self.p.kill()


def run(kind, mon):
    if kind == 'player':
        p = subprocess.Popen([player, 'control', song], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        cmd = {'seek': lambda s: f'seek {s}', 'pause': lambda: 'pause', 'play': lambda: 'play', 'quit': lambda: 'quit'}
    else:
        p = subprocess.Popen(['mpg123', '-q', '-o', 'pulse', '-R'], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        p.stdin.write(f'LOAD {song}\n'); p.stdin.flush()
        cmd = {'seek': lambda s: f'JUMP {s}s', 'pause': lambda: 'PAUSE', 'play': lambda: 'PAUSE', 'quit': lambda: 'QUIT'}

    def send(line):
        t = time.monotonic()
        p.stdin.write(line + '\n'); p.stdin.flush()
        return t

    time.sleep(2.0)  # the sink wakes and settles
    seeks, pauses, stops = [], [], []
    for _ in range(trials):
        send(cmd['seek'](2))
        time.sleep(0.8)
        t0 = send(cmd['seek'](21))
        d = mon.first_after(t0, lambda peak: peak > LOUD)
        seeks.append(d)
        time.sleep(0.5)
        t0 = send(cmd['pause']())
        d = mon.first_after(t0, lambda peak: peak < QUIET)
        pauses.append(d)
        time.sleep(0.4)
        send(cmd['play']())
        time.sleep(0.3)
        if kind == 'player':
            send(cmd['seek'](21))
            time.sleep(0.5)
            t0 = send('stop')
            stops.append(mon.first_after(t0, lambda peak: peak < QUIET))
            time.sleep(0.3)
            send(cmd['play']())
            time.sleep(0.3)
    send(cmd['quit']())
    p.wait(timeout=5)
    return seeks, pauses, stops


mon = Monitor()
res = {'player': ([], [], []), 'mpg123': ([], [], [])}
for _ in range(rounds):
    for kind in ('player', 'mpg123'):
        for into, got in zip(res[kind], run(kind, mon)):
            into.extend(got)
mon.close()


def med(xs):
    xs = [x for x in xs if x is not None]
    return statistics.median(xs) * 1000 if xs else float('nan')


def show(xs):
    return ",".join("%.0f" % (x * 1000) if x is not None else "-" for x in xs)


for kind in ('player', 'mpg123'):
    s, q, st = res[kind]
    print(f'{kind} seek_to_sound_ms median={med(s):.1f} all={show(s)}')
    print(f'{kind} pause_to_silence_ms median={med(q):.1f} all={show(q)}')
    if st:
        print(f'{kind} stop_to_silence_ms median={med(st):.1f} all={show(st)}')
ps, ms = med(res['player'][0]), med(res['mpg123'][0])
print(f'seek_to_sound ratio {ps / ms:.2f} (player {ps:.1f} ms, mpg123 {ms:.1f} ms)')
