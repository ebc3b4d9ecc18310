"""VornWebCapture on pages of a local HTTP server, on an Xvfb of its own."""

import http.server
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import unittest
import zlib

from vornuipeer import Display, WAIT_S

PAGE = b'<html><body style="margin:0;background:#ff0000"><p>Vorn</p></body></html>'
TOOL = os.environ.get("VORN_WEB_CAPTURE", "VornWebCapture")


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        try:
            self.wfile.write(PAGE)
        except BrokenPipeError:
            pass

    def log_message(self, *args):
        pass


def png_pixels(path):
    """Width, height and the RGBA rows of an 8-bit RGBA or RGB PNG."""
    with open(path, "rb") as image:
        data = image.read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6)
    step = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, step, rows


class Capture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = "http://127.0.0.1:%d/page.html" % cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.display.close()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorncapture-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def run_tool(self, *args, cwd=None):
        return subprocess.run([TOOL, *args], env=self.display.env, capture_output=True, text=True,
                              timeout=WAIT_S * 4, cwd=cwd)

    def test_page_of_a_given_size(self):
        out = os.path.join(self.folder, "page")
        run = self.run_tool(self.url, out, "320x200")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(run.stdout.startswith("Loading %s\n" % self.url), run.stdout)
        self.assertIn("#", run.stdout)
        width, height, step, rows = png_pixels(out + ".png")
        self.assertEqual((width, height), (320, 200))
        # Below the text: the page's own background, not the empty view's.
        x, y = 300, 180
        self.assertEqual(tuple(rows[y][x * step:x * step + 3]), (255, 0, 0))

    def test_default_size(self):
        out = os.path.join(self.folder, "page.png")
        self.assertEqual(self.run_tool(self.url, out).returncode, 0)
        width, height, _, _ = png_pixels(out)
        self.assertEqual((width, height), (1024, 786))

    def test_relative_name_is_below_the_callers_folder(self):
        folder = os.path.join(self.folder, "caller")
        os.mkdir(folder)
        name = "relative-%d" % os.getpid()
        beside_tool = os.path.join(os.path.dirname(os.path.realpath(TOOL)), name + ".png")
        self.addCleanup(lambda: os.path.exists(beside_tool) and os.remove(beside_tool))
        self.assertEqual(self.run_tool(self.url, name, "100x80", cwd=folder).returncode, 0)
        self.assertEqual(os.listdir(folder), [name + ".png"])
        self.assertFalse(os.path.exists(beside_tool))

    def test_usage(self):
        run = self.run_tool()
        self.assertEqual(run.returncode, 0)
        lines = run.stdout.splitlines()
        self.assertEqual(lines[0], "Capture a web page and save in images")
        self.assertEqual(lines[2], "  %s <url> <outputfile> <1024x786>" % TOOL)
        self.assertIn("Example: ", lines)
        self.assertTrue(lines[-1].endswith(" (full page)"))

    def test_bad_sizes_print_the_example_and_fail(self):
        for size in ("800X600", "x600", "0x600", "800x", "-5x10"):
            with self.subTest(size):
                out = os.path.join(self.folder, "bad")
                run = self.run_tool(self.url, out, size)
                self.assertEqual(run.returncode, 1)
                self.assertEqual(run.stdout.splitlines()[0], "Example: ")
                self.assertTrue(run.stdout.rstrip("\n").endswith(" 800x600"), run.stdout)
                self.assertFalse(os.path.exists(out + ".png"))

    def test_name_without_an_image_suffix_fails(self):
        folder = os.path.join(self.folder, "shots.d")
        os.mkdir(folder)
        out = os.path.join(folder, "page")
        self.assertEqual(self.run_tool(self.url, out, "100x80").returncode, 1)
        self.assertEqual(os.listdir(folder), [])

    def test_page_that_does_not_load(self):
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        self.addCleanup(closed.close)
        url = "http://127.0.0.1:%d/" % closed.getsockname()[1]
        run = self.run_tool(url, os.path.join(self.folder, "none.png"), "100x80")
        self.assertEqual(run.returncode, 1)
        self.assertIn("Failed loading", run.stderr)


if __name__ == "__main__":
    unittest.main()
