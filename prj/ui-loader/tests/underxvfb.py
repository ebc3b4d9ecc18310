"""Runs a command on an Xvfb of its own: python3 underxvfb.py COMMAND..."""

import subprocess
import sys

from vornuipeer import Display

display = Display()
try:
    sys.exit(subprocess.run(sys.argv[1:], env=display.env).returncode)
finally:
    display.close()
