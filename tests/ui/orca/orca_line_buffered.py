# Runs Orca (arguments as for /usr/bin/orca, with "--debug-file FILE") with its debug log written
# line by line: Orca writes it through a block buffer, and the check reads it while Orca runs.
# Orca refuses to start while any other Orca of the same user runs (the user's own screen reader,
# another run of the check); here only one in this private D-Bus session counts.
import builtins
import io
import os
import runpy
import subprocess
import sys

log = sys.argv[sys.argv.index('--debug-file') + 1]
plain_open = builtins.open
plain_popen = subprocess.Popen


def open_line_buffered(file, mode='r', *args, **kwargs):
    if file == log and 'w' in mode:
        kwargs['buffering'] = 1
    return plain_open(file, mode, *args, **kwargs)


def in_this_session(pid):
    try:
        with plain_open('/proc/%d/environ' % pid, 'rb') as f:
            env = f.read().split(b'\0')
    except OSError:
        return False
    ours = ('DBUS_SESSION_BUS_ADDRESS=%s' % os.environ.get('DBUS_SESSION_BUS_ADDRESS', '')).encode()
    return ours in env


def popen_this_session(command, *args, **kwargs):
    found = plain_popen(command, *args, **kwargs)
    if isinstance(command, str) and command.startswith('pgrep ') and command.endswith(' -x orca'):
        pids = [int(p) for p in found.stdout.read().split()]
        found.wait()
        found.stdout = io.BytesIO(b' '.join(b'%d' % p for p in pids if in_this_session(p)))
    return found


builtins.open = open_line_buffered
subprocess.Popen = popen_this_session
sys.argv[0] = '/usr/bin/orca'
runpy.run_path('/usr/bin/orca', run_name='__main__')
