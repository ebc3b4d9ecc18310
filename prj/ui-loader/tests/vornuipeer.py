"""The driver's side of the form link, played by the test: a local server
of its own on a Unix socket, the real VornUi as its child, a display of its
own under Xvfb."""

import os
import queue
import shutil
import socket
import subprocess
import tempfile
import threading
import time

import vornframes

WAIT_S = 60


class Display:
    """An Xvfb server on a free display number (it picks it itself), with
    openbox as window manager when asked."""

    def __init__(self, window_manager=False):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.name = ":" + pipe.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name, QT_QPA_PLATFORM="xcb")
        # The programs turn the web engine's sandbox off under root themselves.
        self.env.pop("QTWEBENGINE_DISABLE_SANDBOX", None)
        self.window_manager = None
        if window_manager:
            self.window_manager = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True,
                              text=True, timeout=WAIT_S).stdout

    def window_name(self, window):
        """The window's title as the program set it: xdotool prints its UTF-8
        bytes, read here as they are, so a title encoded twice shows as such."""
        name = subprocess.run(["xdotool", "getwindowname", window], env=self.env, check=True,
                              capture_output=True, timeout=WAIT_S).stdout
        return name.decode("utf-8").strip()

    def close(self):
        for process in (self.window_manager, self.xvfb):
            if process:
                process.terminate()
                process.wait()


class Link:
    """One loader on one link: messages from the loader arrive in a queue
    read by a thread of its own."""

    def __init__(self, display, form, extra_args=(), home=None, launcher=()):
        self.folder = tempfile.mkdtemp(prefix="vornui-")
        self.home = home or self.folder
        self.path = os.path.join(self.folder, "link")
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen(1)
        self.server.settimeout(WAIT_S)
        self.messages = queue.Queue()
        self.closed = threading.Event()
        env = dict(display.env, HOME=self.home)
        args = [os.environ["VORN_UI"], "-ui", form, "-p", self.path, *extra_args]
        # A file, not a pipe: a loader that prints much never blocks on it.
        self.output_path = os.path.join(self.folder, "output")
        with open(self.output_path, "wb") as output:
            self.process = subprocess.Popen([*launcher, *args], env=env, stdout=output, stderr=subprocess.STDOUT)
        self.connection = None

    def accept(self):
        self.connection, _ = self.server.accept()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        frames = vornframes.FrameBuffer()
        while True:
            data = self.connection.recv(65536)
            if not data:
                self.closed.set()
                return
            for message in frames.feed(data):
                self.messages.put(message)

    def send(self, value):
        self.connection.sendall(vornframes.frame(value))

    def next(self, timeout=WAIT_S):
        return self.messages.get(timeout=timeout)

    def expect(self, predicate, timeout=WAIT_S):
        """The first message that matches; the ones before it are returned too."""
        seen = []
        deadline = time.monotonic() + timeout
        while True:
            message = self.messages.get(timeout=max(0.01, deadline - time.monotonic()))
            seen.append(message)
            if predicate(message):
                return message, seen

    def round_trip(self):
        """Everything the loader sent in answer to what went before: the
        loader answers in order, so an unknown text marks the end."""
        marker = "marker-%d" % time.monotonic_ns()
        self.send(marker)
        _, seen = self.expect(lambda m: isinstance(m, str) and marker in m)
        return seen[:-1]

    def greet(self, brand="Vorn", post="scriptEngine"):
        self.accept()
        assert self.next() == "INIT"
        assert self.next() == "allViews: 0"
        self.send({"$cn": {"brand": brand, "qt": "5158", "postName": post}})
        self.send("T_OFF 0")

    def output(self):
        """What the loader printed so far."""
        with open(self.output_path, "rb") as output:
            return output.read()

    def wait_exit(self):
        return self.process.wait(timeout=WAIT_S)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.connection:
            self.connection.close()
        self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)
