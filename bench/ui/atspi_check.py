# Walks the running player through AT-SPI as a screen reader would; see atspi.sh. Prints what it
# read and heard; exits non-zero when a check fails.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


heard = []


def on_event(event):
    try:
        role, name = event.source.getRoleName(), event.source.name
    except Exception:
        role, name = '?', '?'
    heard.append((event.type, role, name, event.detail1))


def pump(seconds):
    """Lets the events of the last moments arrive."""
    loop = GLib.MainLoop()
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()


def keys(*names):
    subprocess.run(['xdotool', 'key', '--delay', '150', *names], check=True)
    pump(0.8)


def find(node, role, name=None):
    for child in node:
        if child is None:
            continue
        try:
            if child.getRoleName() == role and (name is None or child.name == name):
                return child
        except Exception:
            continue
        if child.getRoleName() != 'list':
            found = find(child, role, name)
            if found:
                return found
    return None


def told_rows(list_name):
    """Names of the rows told as focused and as selected, in turn."""
    focused = [n for t, r, n, d in heard if t.startswith('focus') and r == 'list item']
    selected = [n for t, r, n, d in heard
                if t == 'object:state-changed:selected' and r == 'list item' and d == 1]
    print('     heard in %s: focus on %s; selected %s' % (list_name, focused, selected))
    return focused, selected


desktop = pyatspi.Registry.getDesktop(0)
app = None
for _ in range(50):
    for a in desktop:
        if a and a.name and 'tumblewick' in a.name.lower():
            app = a
    if app:
        break
    time.sleep(0.2)
if not app:
    print('no app')
    sys.exit(1)
pyatspi.Registry.registerEventListener(on_event, 'focus:', 'object:state-changed:focused',
                                       'object:state-changed:selected', 'object:text-changed',
                                       'object:property-change:accessible-value')
pump(0.5)

pump(2.0)
main = app[0]
playlist = find(main, 'list', 'Playlist')
titles = [playlist[i].name for i in range(playlist.childCount)]
print('playlist rows:', titles)
subprocess.run(['xdotool', 'search', '--name', '^Tumblewick', 'windowactivate', '--sync'], check=False)
pump(0.5)

# 1. Down twice in the playlist.
keys('Home')
heard.clear()
keys('Down', 'Down')
focused, selected = told_rows('the playlist')
check(focused[-2:] == titles[1:3] and selected[-2:] == titles[1:3],
      'Down twice in the playlist is told as focus and selection on %s, %s' % tuple(titles[1:3]))

# 2. Down twice in Jump's results (J opens Jump; the search finds the songs by "4").
keys('j')
keys('4')
jump = find(app, 'window', 'Tumblewick-Jump') or find(app, 'frame', 'Tumblewick-Jump')
results = find(jump, 'list', 'Songs found')
found = [results[i].name for i in range(results.childCount)]
print('     Jump found:', found)
keys('Tab', 'Home')
heard.clear()
keys('Down', 'Down')
focused, selected = told_rows("Jump's results")
check(len(found) >= 3 and focused[-2:] == found[1:3] and selected[-2:] == found[1:3],
      "Down twice in Jump's results is told as focus and selection on the rows' titles")
find(jump, 'push button', 'Close').queryAction().doAction(0)
pump(0.5)

# 3. A row selected through AT-SPI (its action, then the table's row selection), then Play.
play = find(main, 'push button', 'Play')
now_playing = find(main, 'label', 'Now playing')
for how, row in (('the row\'s action', 1), ('the table\'s row selection', 2)):
    if how.startswith('the row'):
        action = playlist[row].queryAction()
        print('     row actions:', [action.getName(i) for i in range(action.nActions)])
        action.doAction(0)
    else:
        playlist.queryTable().addRowSelection(row)
    pump(0.3)
    heard.clear()
    play.queryAction().doAction(0)
    pump(1.0)
    shown = now_playing.queryText().getText(0, -1)
    told = [t for t, r, n, d in heard if t.startswith('object:text-changed') and n == 'Now playing']
    print('     selected row %d through %s, pressed Play: "Now playing" reads %r; heard %s'
          % (row, how, shown, told))
    check(shown == titles[row], 'Play plays the row selected through %s' % how)
    check('object:text-changed:insert' in told, 'the song start is told as new text of "Now playing"')

# 4. The position bar while the three-minute song plays: news of its movement is rare.
heard.clear()
pump(5.0)
moved = [n for t, r, n, d in heard if t == 'object:property-change:accessible-value' and n == 'Position']
print('     value changes of the Position bar heard in 5 s of playing: %d' % len(moved))
check(len(moved) <= 1, 'the playing song moves the Position bar with at most one value change in 5 s')
bar = find(main, 'scroll bar', 'Position')
value = bar.queryValue()
text = bar.queryText().getText(0, -1)
print('     Position: value %s of %s, text %r, description %r'
      % (value.currentValue, value.maximumValue, text, bar.description))
check(len(text.split(' of ')) == 2 and ':' in text and 0 < value.currentValue < value.maximumValue <= 200,
      'the Position bar reads as m:ss while playing')

# 5. A press on "Add songs" returns at once, the dialog open.
add = find(main, 'push button', 'Add songs')
start = time.monotonic()
add.queryAction().doAction(0)
took = time.monotonic() - start
pump(1.5)
dialogs = [c for c in app if c is not None and c.getRoleName() in ('dialog', 'file chooser')]
print('     "Add songs" press returned in %.3f s; open: %s' % (took, [(d.getRoleName(), d.name) for d in dialogs]))
check(took < 1.0 and dialogs, 'a press on "Add songs" returns within 1 s with the dialog open')
keys('Escape')

# 6. The volume bar set from outside, as before.
find(main, 'scroll bar', 'Volume').queryValue().currentValue = 10
pump(0.5)
shown = find(main, 'label', 'Volume').queryText().getText(0, -1)
print('     Volume read-out after setting the bar to 10:', shown)
check(shown == '10', 'the volume bar set from outside acts as the user\'s move')

print('all checks passed' if not failures else '%d check(s) failed' % len(failures))
sys.exit(1 if failures else 0)
