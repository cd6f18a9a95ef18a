#!/usr/bin/python3
"""Seek-to-sound through the real window: MPRIS SetPosition from the silent half of a song into its
loud half, timed from the call to the first loud bytes at the sink's monitor.
Usage: mpris_seek.py TRIALS   (the session bus, PULSE_SERVER and a running player in the environment)
Needs python3-gi (Gio) and parec."""
import subprocess, sys, threading, time, statistics, array
import gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib
LOUD = 6000
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
NAME = 'org.mpris.MediaPlayer2.tumblewick'; PATH = '/org/mpris/MediaPlayer2'; IF = 'org.mpris.MediaPlayer2.Player'
def call(method, args=None):
    return bus.call_sync(NAME, PATH, IF, method, args, None, Gio.DBusCallFlags.NONE, 5000, None)
def prop(name):
    r = bus.call_sync(NAME, PATH, 'org.freedesktop.DBus.Properties', 'Get', GLib.Variant('(ss)', (IF, name)), None, Gio.DBusCallFlags.NONE, 5000, None)
    return r.unpack()[0]
for _ in range(100):
    try:
        prop('PlaybackStatus'); break
    except Exception:
        time.sleep(0.1)
p = subprocess.Popen(['parec', '-d', 'bench.monitor', '--raw', '--format=s16le', '--rate=44100', '--channels=2', '--latency-msec=2'], stdout=subprocess.PIPE, bufsize=0)
cv = threading.Condition(); chunks = []
def reader():
    while True:
        b = p.stdout.read(256)
        if not b: return
        now = time.monotonic(); a = array.array('h'); a.frombytes(b[:len(b)//2*2])
        with cv:
            chunks.append((now, max((abs(x) for x in a), default=0))); cv.notify_all()
threading.Thread(target=reader, daemon=True).start()
def wait_loud(since, timeout=3):
    end = time.monotonic() + timeout
    with cv:
        while time.monotonic() < end:
            for t, pk in chunks:
                if t >= since and pk >= LOUD: return t
            cv.wait(0.01)
    return None
call('Play'); time.sleep(1.5)
print('status', prop('PlaybackStatus'))
tid = prop('Metadata')['mpris:trackid']
res = []
for i in range(int(sys.argv[1])):
    call('SetPosition', GLib.Variant('(ox)', (tid, 2_000_000))); time.sleep(1.5)  # into the silence
    with cv: chunks.clear()
    t0 = time.monotonic()
    call('SetPosition', GLib.Variant('(ox)', (tid, 25_000_000)))
    t = wait_loud(t0)
    res.append(None if t is None else (t - t0) * 1000)
    print('seek %d: %s ms' % (i, 'never' if t is None else '%.1f' % ((t - t0) * 1000)))
    time.sleep(1.0)
ok = [r for r in res if r is not None]
print('median seek-to-sound via MPRIS SetPosition: %.1f ms (%d of %d heard)' % (statistics.median(ok), len(ok), len(res)))
p.kill()
