#!/usr/bin/env python3
"""A stand-in of the form loader for the driver's tests: it notes how it
was started and what it hears in VORN_FAKE_UI_DIR, greets as the loader
does, echoes every map and ends with its link. VORN_FAKE_UI_MODE "quit"
makes it end by itself once the driver answered its greeting."""

import json
import os
import socket
import sys
import tempfile

import vornframes

folder = os.environ["VORN_FAKE_UI_DIR"]
mode = os.environ.get("VORN_FAKE_UI_MODE", "echo")
pid = os.getpid()


def note(kind, value):
    with open(os.path.join(folder, "heard"), "a") as out:
        out.write(json.dumps({"pid": pid, kind: value}, default=repr) + "\n")


args = sys.argv[1:]
note("args", args)
name = args[args.index("-p") + 1]
path = name if name.startswith("/") else os.path.join(os.environ.get("TMPDIR") or tempfile.gettempdir(), name)
link = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
link.connect(path)
link.sendall(vornframes.frame("INIT"))
link.sendall(vornframes.frame("allViews: 0"))
frames = vornframes.FrameBuffer()
while True:
    data = link.recv(65536)
    if not data:
        note("closed", True)
        break
    for message in frames.feed(data):
        note("message", message)
        if isinstance(message, dict) and "$cn" not in message:
            link.sendall(vornframes.frame(message))
        if isinstance(message, str) and message.startswith("T_O") and mode == "quit":
            sys.exit(0)
