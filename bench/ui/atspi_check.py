# Walks the running player through AT-SPI; see atspi.sh.
import pyatspi, time, sys
desktop = pyatspi.Registry.getDesktop(0)
app = None
for i in range(50):
    for a in desktop:
        if a and a.name and 'tumblewick' in a.name.lower():
            app = a
    if app: break
    time.sleep(0.2)
if not app:
    print("no app"); sys.exit(1)
buttons, bars = [], {}
def walk(node, depth=0):
    try:
        role = node.getRoleName()
    except Exception:
        return
    if role in ('push button', 'toggle button'):
        buttons.append(node.name)
    if role == 'scroll bar':
        bars[node.name] = node
    for c in node:
        if c is not None:
            walk(c, depth+1)
walk(app)
print("push buttons:", buttons)
print("distinct non-empty:", len(buttons) == len(set(buttons)) and all(buttons))
print("bars:", list(bars))
v = bars['Volume'].queryValue()
v.currentValue = 10
time.sleep(0.5)
def find(node, role, name):
    for c in node:
        if c is None: continue
        if c.getRoleName() == role and c.name == name:
            return c
        r = find(c, role, name)
        if r: return r
lab = find(app, 'label', 'Volume')
t = lab.queryText()
print("Volume read-out:", t.getText(0, -1))
