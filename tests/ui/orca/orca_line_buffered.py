# Runs Orca (arguments as for /usr/bin/orca, with "--debug-file FILE") with its debug log written
# line by line: Orca writes it through a block buffer, and the check reads it while Orca runs.
import builtins
import runpy
import sys

log = sys.argv[sys.argv.index('--debug-file') + 1]
plain_open = builtins.open


def open_line_buffered(file, mode='r', *args, **kwargs):
    if file == log and 'w' in mode:
        kwargs['buffering'] = 1
    return plain_open(file, mode, *args, **kwargs)


builtins.open = open_line_buffered
sys.argv[0] = '/usr/bin/orca'
runpy.run_path('/usr/bin/orca', run_name='__main__')
