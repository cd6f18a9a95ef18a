# What Orca says while a blind user drives the player by keys alone; run by on_orca.sh, which
# starts Orca with its debug log in $TW_WORK/orca.log. Each case starts the player afresh with a
# default playlist of generated songs, presses keys with xdotool, and reads the "SPEECH OUTPUT"
# lines Orca logged meanwhile. Prints what it heard; exits non-zero when a case fails.
import os
import re
import subprocess
import sys
import time

import pyatspi

WORK = os.environ['TW_WORK']
PLAYER = os.environ['TW_PLAYER']
FIXTURES = os.environ['TW_FIXTURES']
LOG = os.path.join(WORK, 'orca.log')
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)? ?[{\[]")

failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)


def log_size():
    try:
        return os.path.getsize(LOG)
    except OSError:
        return 0


def spoken_since(mark):
    """The utterances Orca logged after the log had `mark` bytes."""
    if not os.path.exists(LOG):
        return []
    with open(LOG, 'rb') as f:
        f.seek(mark)
        text = f.read().decode('utf-8', 'replace')
    return [m.group(1) for m in SPOKEN.finditer(text)]


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def settle(quiet=1.2, limit=6):
    """Waits until Orca has said nothing new for `quiet` seconds."""
    end = time.monotonic() + limit
    last, since = len(spoken_since(0)), time.monotonic()
    while time.monotonic() < end and time.monotonic() - since < quiet:
        time.sleep(0.1)
        now = len(spoken_since(0))
        if now != last:
            last, since = now, time.monotonic()


def keys(*names):
    for name in names:
        subprocess.run(['xdotool', 'key', name], check=True)
        time.sleep(0.3)
    settle()  # what the keys led to is said before the next step


def window_name():
    found = subprocess.run(['xdotool', 'getactivewindow', 'getwindowname'], capture_output=True, text=True)
    return found.stdout.strip()


def mpris_property(name):
    reply = subprocess.run(
        ['dbus-send', '--session', '--print-reply', '--dest=org.mpris.MediaPlayer2.tumblewick',
         '/org/mpris/MediaPlayer2', 'org.freedesktop.DBus.Properties.Get',
         'string:org.mpris.MediaPlayer2.Player', 'string:' + name],
        capture_output=True, text=True)
    found = re.search(r'(?:string "(\w+)"|boolean (\w+))', reply.stdout)
    return (found.group(1) or found.group(2)) if found else reply.stderr.strip()


def mpris_status():
    return mpris_property('PlaybackStatus')


class Player:
    """The player, started afresh with a default playlist of (title, fixture) rows."""

    def __init__(self, rows):
        folder = os.path.join(WORK, 'player')
        os.makedirs(os.path.join(folder, 'Configure'), exist_ok=True)
        program = os.path.join(folder, 'tumblewick')
        if not os.path.exists(program):
            subprocess.run(['cp', PLAYER, program], check=True)
        playlist = os.path.join(WORK, 'list.m3u')
        with open(playlist, 'w') as f:
            f.write('#EXTM3U\n')
            for title, song in rows:
                f.write('#EXTINF:0,%s\n%s\n' % (title, os.path.join(FIXTURES, song)))
        with open(os.path.join(folder, 'Configure', 'defaultplaylist.con'), 'w') as f:
            f.write(playlist + '\r\n')
        mark = log_size()
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')
        self.process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Ready when Orca has read the playlist that holds the focus.
        ready = wait_for(lambda: any('Playlist' in s for s in spoken_since(mark)), 20)
        settle()
        check(ready, 'Orca reads the player at its start: %s' % spoken_since(mark))

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        time.sleep(0.5)


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for a in desktop:
        if a is not None and a.name and 'tumblewick' in a.name.lower():
            return a
    return None


def frames_below_windows():
    """Every accessible below a top-level window of the player that reads as a frame."""
    found = []

    def walk(node, path):
        for child in node:
            if child is None:
                continue
            try:
                role, name = child.getRoleName(), child.name
            except Exception:
                continue
            if role == 'frame':
                found.append('%s > %r' % (path, name))
            if role != 'list':
                walk(child, '%s > %s %r' % (path, role, name))

    player = app()
    for window in (player or []):
        if window is not None:
            walk(window, '%s %r' % (window.getRoleName(), window.name))
    return found


if not wait_for(lambda: spoken_since(0), 60):
    print('Orca did not start: %s' % open(os.path.join(WORK, 'orca.out')).read())
    sys.exit(1)

ROWS = [('Amber', 'len3_5.mp3'), ('Blue', 'short1.mp3'), ('Cold', 'short2.mp3'), ('Desert', 'short3.mp3')]
TITLES = [title for title, _ in ROWS]

# 1. A fresh start, V then Tab: the search field of the Enqueue window is spoken.
player = Player(ROWS)
keys('v')
mark = log_size()
keys('Tab')
heard = spoken_since(mark)
print('     V, then Tab: %s' % heard)
check(any(s.startswith('Search') for s in heard), 'in a fresh start, V then Tab speaks the search field')
frames = frames_below_windows()
print('     frames below a window, Enqueue shown: %s' % frames)
check(not frames, 'no accessible below a window reads as a frame (main window and Enqueue)')
player.close()

# 2. Down, Down, Delete: the last row named is the row that Return then plays.
player = Player(ROWS)
mark = log_size()
keys('Down', 'Down', 'Delete')
heard = spoken_since(mark)
named = [s for s in heard if s.split('.')[0] in TITLES]
print('     Down, Down, Delete: %s' % heard)
mark = log_size()
subprocess.run(['xdotool', 'key', 'Return'], check=True)
playing = wait_for(lambda: window_name().startswith('Tumblewick~'), 3) and window_name()
settle()
started = [s for s in spoken_since(mark) if s.startswith('notification Tumblewick~')]
print('     Return: caption %r; heard %s' % (playing, spoken_since(mark)))
check(bool(named) and playing == 'Tumblewick~' + named[-1].split('.')[0],
      'after Down, Down, Delete the last row named (%s) is the row Return plays (%s)' % (named[-1:] or 'none', playing))
check(bool(started) and started[0] == 'notification %s.' % playing, 'the song started by Return is spoken by its caption')
player.close()

# 3. A song ends while the focus is on the volume bar: the next song's title is spoken.
player = Player(ROWS)
keys('Down', 'Return')
mark = log_size()
keys('Tab', 'Tab', 'Tab', 'Tab')


def after_volume():
    """What Orca said once the volume bar had the focus."""
    heard = spoken_since(mark)
    at = [i for i, s in enumerate(heard) if s.startswith('Volume scroll bar')]
    return heard[at[0] + 1:] if at else None


print('     Tab to the volume bar: %s' % spoken_since(mark))
check(after_volume() is not None, 'four Tabs from the playlist reach the volume bar')
told = wait_for(lambda: any('Blue' in s for s in (after_volume() or [])), 8)
print('     after that, while Amber ends and Blue starts: %s' % after_volume())
check(told, 'the next song\'s title is spoken when a song ends, the focus on the volume bar')
player.close()

# 4. The media keys on the main window: Pause pauses, Play resumes.
player = Player([('Echo', 'vbr_notag_3min.mp3')] + ROWS)
keys('Down', 'Return')
check(wait_for(lambda: mpris_status() == 'Playing', 3), 'Return plays (%s)' % mpris_status())
keys('XF86AudioPause')
check(wait_for(lambda: mpris_status() == 'Paused', 3), 'XF86AudioPause pauses (%s)' % mpris_status())
keys('XF86AudioPlay')
check(wait_for(lambda: mpris_status() == 'Playing', 3), 'XF86AudioPlay resumes (%s)' % mpris_status())
keys('j')
frames = frames_below_windows()
print('     frames below a window, Jump shown: %s' % frames)
check(not frames, 'no accessible below a window reads as a frame (main window and Jump)')
player.close()

# 5. Flat review of the main window while a song is paused: every read-out and bar is read, the
# bars by name; the picture buttons are reached there by name.
player = Player([('Echo', 'vbr_notag_3min.mp3')] + ROWS)
keys('Down', 'Return', 'XF86AudioPause')
keys('KP_Subtract')  # into flat review, on the focused playlist


def review_click():
    """Clicks the flat review's item, as KP_Divide does; what was said until all is quiet."""
    mark = log_size()
    keys('KP_Divide')
    time.sleep(1.5)  # the clicks held back for the press, if any, come within this
    settle()
    return spoken_since(mark)


def to_top():
    for _ in range(12):
        subprocess.run(['xdotool', 'key', 'KP_Home'], check=True)  # a line up, to the window's top
        time.sleep(0.15)
    settle()


to_top()
mark = log_size()
for _ in range(14):
    subprocess.run(['xdotool', 'key', 'KP_Page_Up'], check=True)  # a line down, to the bottom
    time.sleep(0.5)
settle()
review = spoken_since(mark)
print('     flat review, top down: %s' % review)
for what in ('Echo', 'Play Pause Stop Previous Next Open song Volume: 100', 'Position 0:0', 'Volume 100',
             'Time : 0:0', 'Total time: 3:00', 'Delay: 0', 'Delay 0'):
    check(any(what in line for line in review), 'flat review reads %r' % what)
to_top()
for _ in range(4):  # down to the line of the picture buttons
    mark = log_size()
    keys('KP_Page_Up')
    if any(line.startswith('Play Pause') for line in spoken_since(mark)):
        break
mark = log_size()
keys('KP_Right', 'KP_Right', 'KP_Right', 'KP_Right')
heard = spoken_since(mark)
print('     along the buttons: %s' % heard)
check(heard == ['Pause', 'Stop', 'Previous', 'Next'], 'flat review reaches the picture buttons by name')
keys('KP_Subtract')  # out of flat review

# 6. The position bar with the focus: a key that moves it is spoken as time, never as a bare
# number; while the song plays on and the user does not touch it, nothing is said.
keys('Tab', 'Tab', 'Tab')
mark = log_size()
keys('Right')
heard = spoken_since(mark)
print('     Right on the position bar: %s' % heard)
bare = [line for line in heard if re.fullmatch(r'[\d.\s]+', line)]
check(any(re.search(r'\d:\d\d of 3:00', line) for line in heard) and not bare,
      'a key on the position bar is spoken as time, not as a number')
keys('XF86AudioPlay')
mark = log_size()
time.sleep(5)
heard = spoken_since(mark)
print('     5 s of playing, the focus on the position bar: %s' % heard)
check(not heard, 'nothing is said of the playing song\'s own movement')
player.close()

# 7. Orca's review click on a picture button presses it once: Next goes on by exactly one song.
LONG = 'vbr_notag_3min.mp3'
player = Player([(title, LONG) for title in ('Echo', 'Fox', 'Golf', 'Hotel')])
keys('Down', 'Return')
check(window_name() == 'Tumblewick~Echo', 'Return plays Echo (%s)' % window_name())
keys('KP_Subtract')
to_top()
for _ in range(4):
    mark = log_size()
    keys('KP_Page_Up')
    if any(line.startswith('Play Pause') for line in spoken_since(mark)):
        break
keys('KP_Right', 'KP_Right', 'KP_Right', 'KP_Right')
heard = review_click()
print('     the review click on Next: caption %r; heard %s' % (window_name(), heard))
check(window_name() == 'Tumblewick~Fox' and 'notification Tumblewick~Fox.' in heard
      and not any('Golf' in line or 'Hotel' in line for line in heard),
      'a review click on Next moves on by one song (%s)' % window_name())
# A review click on a row selects it, as its action does; it does not play it.
to_top()
for _ in range(12):
    mark = log_size()
    keys('KP_Page_Up')
    if 'Golf' in spoken_since(mark):
        break
heard = review_click()
print('     the review click on the row Golf: caption %r; heard %s' % (window_name(), heard))
check(window_name() == 'Tumblewick~Fox' and 'Golf.' in heard and not any('~Golf' in line for line in heard),
      'a review click on a row selects it and plays nothing (%s)' % window_name())
keys('KP_Subtract')  # out of flat review

# 8. What plays, asked for: Orca's title command reads the caption with the song's title.
mark = log_size()
keys('Insert+KP_Enter')
heard = spoken_since(mark)
print('     Insert+KP_Enter: %s' % heard)
check('Tumblewick~Fox' in heard, 'Orca\'s title command reads the song that plays')

# 9. F10 opens the menu; About, opened from it, is read whole, its version too.
mark = log_size()
keys('F10')
heard = spoken_since(mark)
mark = log_size()
keys('Down')
heard_item = spoken_since(mark)
mark = log_size()
keys('Return')
about = spoken_since(mark)
print('     F10: %s; Down: %s; Return: %s' % (heard, heard_item, about))
check('Menu.' in heard and 'About Tumblewick.' in heard_item, 'F10 opens the menu at "About Tumblewick"')
check(any(line.startswith('About dialog') and '1.0' in line for line in about), 'About is read with its version')
frames = frames_below_windows()
print('     frames below a window, About shown: %s' % frames)
check(not frames, 'no accessible below a window reads as a frame (main window and About)')
keys('Return')  # OK

# 10. The volume bar: Down and Page Down lower it, Up raises it.
mark = log_size()
keys('Tab', 'Tab', 'Tab', 'Tab')
check(any(line.startswith('Volume scroll bar 100') for line in spoken_since(mark)), 'four Tabs reach the volume bar')
heard = []
for key in ('Down', 'Next', 'Up'):
    mark = log_size()
    keys(key)
    heard.append([line for line in spoken_since(mark) if re.fullmatch(r'\d+', line)])
print('     Down, Page Down, Up on the volume bar: %s' % heard)
check(heard == [['99'], ['98'], ['99']], 'Down and Page Down lower the volume, Up raises it')

# 11. A review click on the random box turns random order on: one toggle, not two.
keys('KP_Subtract')
to_top()
for _ in range(16):
    mark = log_size()
    keys('KP_Page_Up')
    if any('Random Song from playlist!' in line for line in spoken_since(mark)):
        break
heard = review_click()
print('     the review click on the random box: Shuffle %s; heard %s' % (mpris_property('Shuffle'), heard))
check(mpris_property('Shuffle') == 'true', 'a review click on the random box turns random order on')
keys('KP_Subtract')
player.close()

print('all Orca checks passed' if not failures else '%d Orca check(s) failed' % len(failures))
sys.exit(1 if failures else 0)
