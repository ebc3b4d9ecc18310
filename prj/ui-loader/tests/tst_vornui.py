"""VornUi on a test form, driven by a peer of the form link."""

import base64
import http.server
import os
import queue
import struct
import subprocess
import threading
import unittest

import vornframes
from vornframes import Point, Rect, Size
from vornuipeer import Display, Link, WAIT_S

FORM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "form.ui")
WEB_FORM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "webform.ui")
# The form of the sample post forms.
SAMPLE_FORM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "sample", "stuff", "forms",
                           "form.ui")


def unknown(text):
    return "неизвестная команда 'QVariant(QString, \"%s\")'" % text


def event(name):
    return lambda m: isinstance(m, dict) and m.get("event") == name


def first_reports(link, *names):
    """The value of the first report of each event named, in whatever
    order they come."""
    found = {}
    while set(names) - set(found):
        report, _ = link.expect(lambda m: isinstance(m, dict) and m.get("event") in names and m["event"] not in found)
        found[report["event"]] = report["val"]
    return found


def events(seen, name):
    return [m for m in seen if isinstance(m, dict) and m.get("event") == name]


class LoaderTest(unittest.TestCase):
    window_manager = False

    @classmethod
    def setUpClass(cls):
        cls.display = Display(cls.window_manager)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def start(self, *args, form=FORM, **kwargs):
        link = Link(self.display, form, *args, **kwargs)
        self.addCleanup(link.close)
        return link

    def linked(self, *args, **kwargs):
        link = self.start(*args, **kwargs)
        link.greet()
        return link


class Dialogue(LoaderTest):
    def test_greeting_commands_and_end(self):
        link = self.linked()
        self.assertEqual(link.round_trip(), [])
        link.send("PING")
        link.send({})
        link.send("T_OX")
        self.assertEqual(link.round_trip(), [unknown("T_OX")])
        link.send({"form": {"geometry": Rect((30, 40, 400, 300))}})
        link.send("END")
        self.assertTrue(link.closed.wait(WAIT_S))
        self.assertTrue(link.messages.empty(), list(link.messages.queue))
        self.assertEqual(link.wait_exit(), 0)
        geometry = os.path.join(link.home, "Vorn", "scriptEngine", "ui", "form.ui.geometry")
        self.assertTrue(os.path.isfile(geometry))

    def test_silenced_loader_still_acts(self):
        link = self.linked()
        link.send("T_O -1")
        link.send({"edit": {"text": "quiet"}})
        link.send({"nothing": {"text": "x"}})
        link.send("T_ON 2")
        link.send({"get": {"src": {"name": "edit", "prop": "text"}}})
        reply, _ = link.expect(lambda m: isinstance(m, dict))
        self.assertEqual(reply, {"objectName": "edit", "get_prop": "text", "prop": "quiet"})

    def test_answers_keep_the_order_of_the_messages(self):
        link = self.linked()
        self.assertEqual(link.round_trip(), [])
        # Both in one read: the second waits until the whole first map is done.
        link.connection.sendall(vornframes.frame({"button": {"text": "x"}, "zzz": {"text": "y"}})
                                + vornframes.frame("after"))
        first, _ = link.expect(lambda m: isinstance(m, str))
        second, _ = link.expect(lambda m: isinstance(m, str))
        self.assertTrue(first.endswith("не найден виджет с именем zzz"), [first, second])
        self.assertEqual(second, unknown("after"))

    def test_watchdog_of_a_loader_started_by_hand(self):
        link = self.start(["-sec", "600"])
        link.greet()
        self.assertTrue(link.closed.wait(WAIT_S))
        self.assertEqual(link.wait_exit(), 0)

    def test_driver_option_is_passed_over(self):
        link = self.start(["-ms", "50"])
        link.greet()
        self.assertEqual(link.round_trip(), [])
        self.assertIsNone(link.process.poll())

    def test_loader_not_started_by_the_server_refuses(self):
        link = self.start(launcher=["sh", "-c", '"$@" & wait $!; exit $?', "sh"])
        link.accept()
        self.assertTrue(link.closed.wait(WAIT_S))
        self.assertTrue(link.messages.empty(), list(link.messages.queue))
        self.assertEqual(link.wait_exit(), 255)


class StartRefusals(LoaderTest):
    """A loader started without its form or link waits in a box for the
    user and ends with -1 once the box is dismissed."""

    cases = [
        ("no link name", ["-ui", FORM]),
        ("one argument only", ["x"]),
        ("no such form", ["-ui", "/nonexistent/form.ui", "-p", "link"]),
    ]

    def test_box_waits_for_the_user(self):
        for name, args in self.cases:
            with self.subTest(name):
                process = subprocess.Popen([os.environ["VORN_UI"], *args], env=self.display.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.addCleanup(process.wait)
                self.addCleanup(process.kill)
                window = self.display.xdotool("search", "--sync", "--onlyvisible", "--pid",
                                              str(process.pid)).split()[0]
                self.assertEqual(self.display.window_name(window), "Vorn: менеджер Ui-форм")
                self.assertIsNone(process.poll())
                self.display.xdotool("windowfocus", "--sync", window, "key", "Escape")
                self.assertEqual(process.wait(timeout=WAIT_S), 255)


class ClientErrors(LoaderTest):
    """An error of the loader's link client (here a frame longer than it
    accepts, after which it drops the link) reaches the driver as a
    diagnostic line only when the threshold admits level 0."""

    cases = [("T_ON 3", True), ("T_ON 1", True), ("T_OFF 0", False)]

    def test_diagnostic_line(self):
        for threshold, reaches in self.cases:
            with self.subTest(threshold):
                link = self.linked()
                link.send(threshold)
                self.assertEqual(link.round_trip(), [])
                link.connection.sendall(struct.pack(">q", 1 << 40) + b"\x00")
                self.assertTrue(link.closed.wait(WAIT_S))
                self.assertEqual(link.wait_exit(), 0)
                heard = list(link.messages.queue)
                if not reaches:
                    self.assertEqual(heard, [])
                    continue
                self.assertEqual(len(heard), 1, heard)
                self.assertRegex(heard[0], r"^\|\n\d{4}-\d\d-\d\d-\d\d:\d\d:\d\d\.\d{3} \+0 vornlocalclient\.cpp:\d+ "
                                           r"ReadyRead\(\) ui_slv_tcp: недопустимый размер входного кадра 1099511627776$")


class Window(LoaderTest):
    """The form's window: fades, the moves and resizes reported once after
    a burst, and a close that the form survives."""

    def shown(self):
        link = self.linked()
        link.send({"form": {"geometry": Rect((100, 100, 400, 300)), "visible": True}})
        link.expect(event("show"))
        # Showing delivers the move and resize that waited: one report each.
        self.assertEqual(first_reports(link, "move", "resize"), {"move": Point((100, 100)), "resize": Size((400, 300))})
        return link

    def test_fades(self):
        link = self.linked()
        link.send({"form": {"geometry": Rect((100, 100, 400, 300)), "softShow": 200}})
        report, seen = link.expect(event("opacity"))
        self.assertEqual(report, {"objectName": "form", "event": "opacity", "val": "1"})
        self.assertEqual(len(events(seen, "show")), 1, seen)
        # A second fade while one runs is refused; the first goes on.
        link.send({"form": {"softHide": 200}, "outer": {"softShow": 200}})
        report, seen = link.expect(event("hide"))
        self.assertIn("еще не закончено softOpacity с form", seen)
        self.assertIn({"objectName": "form", "event": "opacity", "val": "0"}, seen)
        self.assertLess(seen.index({"objectName": "form", "event": "opacity", "val": "0"}), seen.index(report))
        link.send({"gets": [[{"name": "form", "prop": "visible"}, {"name": "form", "prop": "windowOpacity"}], "f"]})
        reply, _ = link.expect(lambda m: isinstance(m, dict) and m.get("index") == "f")
        self.assertEqual(reply["form"], {"visible": False, "windowOpacity": 0.0})
        # On a hidden widget a fade out ends at once.
        link.send({"form": {"softHide": 200}})
        self.assertEqual(link.round_trip(), [{"objectName": "form", "event": "opacity", "val": "0"}])

    def test_burst_of_moves_and_resizes_reported_once(self):
        link = self.shown()
        link.send({"form": {"geometry": Rect((150, 120, 300, 200)), "pos": Point((170, 140)),
                            "size": Size((320, 210))}})
        self.assertEqual(first_reports(link, "move", "resize"), {"move": Point((170, 140)), "resize": Size((320, 210))})

    def test_form_closed_by_the_script_stays_closed(self):
        link = self.shown()
        link.send({"form": {"close": True}})
        link.expect(event("hide"))
        # The loader fires its timers in the order they fall due: the first
        # step of a fade started now falls due after the moment a form closed
        # by its frame shows again, so its report comes after any such show.
        link.send({"outer": {"softShow": 200}})
        _, seen = link.expect(lambda m: m == {"objectName": "outer", "event": "opacity", "val": "1"})
        self.assertEqual(window_events(seen), [])
        self.assertEqual(visible(link), False)
        link.send({"form": {"visible": True}})
        link.expect(event("show"))
        self.assertEqual(visible(link), True)


def window_events(seen):
    return [m["event"] for m in seen if isinstance(m, dict) and m.get("event") in ("close", "hide", "show")]


def visible(link):
    link.send({"gets": [[{"name": "form", "prop": "visible"}], "v"]})
    reply, _ = link.expect(lambda m: isinstance(m, dict) and m.get("index") == "v")
    return reply["form"]["visible"]


class WindowOfAWindowManager(LoaderTest):
    """The form closed by the user through its frame comes back: it ends
    only with its link."""
    window_manager = True

    def test_form_closed_by_its_frame_shows_again(self):
        link = self.linked()
        link.send({"form": {"geometry": Rect((100, 100, 400, 300)), "visible": True}})
        link.expect(event("show"))
        window = self.display.xdotool("search", "--sync", "--onlyvisible", "--pid", str(link.process.pid)).split()[0]
        # The window manager's close: WM_DELETE_WINDOW, as its close button sends it.
        # A window manager still setting up its key bindings drops the key: press it
        # again until the form reports its close.
        seen = []
        for _ in range(10):
            self.display.xdotool("windowactivate", "--sync", window, "key", "alt+F4")
            try:
                _, pressed = link.expect(event("close"), timeout=WAIT_S / 10)
            except queue.Empty:
                continue
            seen += pressed
            break
        _, rest = link.expect(event("show"))
        self.assertEqual(window_events(seen + rest), ["close", "hide", "show"])
        self.assertEqual(visible(link), True)


class SampleForm(LoaderTest):
    """The sample post's form takes what the post sends it."""

    def test_commands_of_the_sample_post(self):
        link = self.start(form=SAMPLE_FORM)
        link.greet()
        link.send({"form": {"visible": True}, "button": {"SIGNAL": "clicked(bool)"}})
        _, seen = link.expect(lambda m: isinstance(m, dict) and m.get("signal") == "clicked(bool)")
        self.assertEqual(seen[-1], {"objectName": "button", "signal": "clicked(bool)", "values": True})
        link.send({"label": {"text": "Hello"}})
        link.send({"gets": [[{"name": "label", "prop": "text"}], "s"]})
        reply, _ = link.expect(lambda m: isinstance(m, dict) and m.get("index") == "s")
        self.assertEqual(reply["label"], {"text": "Hello"})


class GuardedPage(http.server.BaseHTTPRequestHandler):
    """A page behind a basic login: every request's Authorization header
    lands in the server's queue `logins`."""

    def do_GET(self):
        login = self.headers.get("Authorization")
        self.server.logins.put(login)
        body = b"<html><body>in</body></html>"
        self.send_response(200 if login else 401)
        if not login:
            self.send_header("WWW-Authenticate", 'Basic realm="vorn test"')
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except BrokenPipeError:
            pass

    def log_message(self, *args):
        pass


class Login(LoaderTest):
    """A web view of a form asks for a login with the desktop edition's
    dialog; the page gets what the user typed."""

    def setUp(self):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), GuardedPage)
        self.server.logins = queue.Queue()
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)

    def login_dialog(self, link):
        """The loader's window whose title asks for the login."""
        while True:
            for window in self.display.xdotool("search", "--sync", "--onlyvisible", "--pid",
                                               str(link.process.pid)).split():
                title = self.display.window_name(window)
                if title.endswith(": Авторизация"):
                    return window, title

    def test_typed_login_reaches_the_page(self):
        link = self.start(form=WEB_FORM)
        link.accept()
        self.assertEqual(link.next(), "INIT")
        self.assertEqual(link.next(), "allViews: 1")
        link.send({"webform": {"visible": True}, "view": {"url": "http://127.0.0.1:%d/" % self.server.server_address[1]}})
        self.assertIsNone(self.server.logins.get(timeout=WAIT_S))
        window, title = self.login_dialog(link)
        self.assertEqual(title, "Vorn v.2.9.1.1112: Авторизация")
        self.display.xdotool("windowfocus", "--sync", window, "type", "alice")
        self.display.xdotool("key", "Tab")
        self.display.xdotool("type", "s3cret")
        self.display.xdotool("key", "Return")
        expected = "Basic " + base64.b64encode(b"alice:s3cret").decode()
        while True:
            login = self.server.logins.get(timeout=WAIT_S)
            if login:
                break
        self.assertEqual(login, expected)
        link.send("END")
        self.assertEqual(link.wait_exit(), 0)
        self.assertNotIn(b"s3cret", link.output())


class Commands(LoaderTest):
    """Command maps and what the loader answers to each."""

    cases = [
        ("two widgets of one name", {"twin": {"text": "both"}},
         {"gets": [[{"name": "button", "prop": "text"}], "7"]}, [{"index": "7", "button": {"text": "Press"}}]),
        ("get of a property", {}, {"get": {"src": {"name": "button", "prop": "text"}}},
         [{"objectName": "button", "get_prop": "text", "prop": "Press"}]),
        ("get of no property", {}, {"get": {"src": {"name": "button", "prop": "nothing"}}},
         ["свойство button.nothing не найдено)"]),
        ("get without name", {}, {"get": {"src": {"prop": "text"}}}, ["не найден параметр src.name"]),
        ("get of two widgets", {}, {"get": {"src": {"name": "twin", "prop": "text"}}},
         ["найдено несколько виджетов twin"]),
        ("set from one to another",
         {"edit": {"text": "copied"}, "set": {"src": {"name": "edit", "prop": "text"},
                                              "dst": {"name": "button", "prop": "text"}}},
         {"gets": [[{"name": "button", "prop": "text"}], "1"]}, [{"index": "1", "button": {"text": "copied"}}]),
        ("gets stops the walk", {}, {"gets": [[{"name": "edit", "prop": "text"}], "2"], "zzz": {"text": "x"}},
         [{"index": "2", "edit": {"text": "copied"}}]),
        ("row of the wrong width", {}, {"table": {"appendRow": [1, 2, 3]}},
         ["количество столбцов в таблице не соответствует принятым данным. принято 3, ожидалось 2"]),
        ("rows with one no list", {}, {"table": {"appendRows": [[1, 2], 5]}}, ["table.appendRows[1] не является массивом"]),
        ("row count after rows, one added before", {"table": {"appendRows": [[1, 2], ["a", "b"]]}},
         {"gets": [[{"name": "table", "prop": "rowCount"}], "3"]}, [{"index": "3", "table": {"rowCount": 3}}]),
        ("combo item", {}, {"combo": {"addItem": "one"}}, ["combo"]),
        ("signal of no such name", {}, {"button": {"SIGNAL": "pressedTwice()"}}, ["не найден сигнал button.pressedTwice()"]),
        ("watch of two widgets", {}, {"form": {"installEvent": "twin"}},
         ["не определен виджет twin, их несколько (2)", {"objectName": "twin", "event": "installEvent", "val": False}]),
        ("contents rectangle", {}, {"button": {"contentsRect": True}},
         [{"objectName": "button", "metod": "contentsRect", "values": Rect((0, 0, 100, 30))}]),
        ("parent that closes a loop", {}, {"outer": {"setParent": "inner"}},
         ["виджет outer не может стать дочерним для inner"]),
        ("parent of two widgets", {}, {"inner": {"setParent": "twin"}}, ["не определен виджет twin, их несколько 2"]),
        ("parent elsewhere in the form", {"inner": {"setParent": "form"}},
         {"gets": [[{"name": "inner", "prop": "pos"}], "4"]}, [{"index": "4", "inner": {"pos": Point((5, 5))}}]),
        ("greeting with a path as brand", {}, {"$cn": {"brand": "../x", "qt": "5158", "postName": "p"}},
         ["недопустимое имя папки геометрии: ../x"]),
        ("geometry suffix with a path", {}, {"form": {"restoreGeometryFile": "../../evil"}},
         ["недопустимый суффикс файла геометрии: ../../evil"]),
    ]

    def test_commands(self):
        link = self.linked()
        for name, before, command, expected in self.cases:
            with self.subTest(name):
                if before:
                    link.send(before)
                    link.round_trip()
                link.send(command)
                self.assertEqual(link.round_trip(), expected)

    def test_refusal_texts(self):
        link = self.linked()
        rows = [
            ({"ghost": {"text": "x"}}, "не найден виджет с именем ghost"),
            ({"button": {"nosuch": 5}}, "не найдено свойство или метод button.nosuch, поддерживающего тип int (2)"),
            ({"form": {"softShow": 500.0}}, "не найдено свойство или метод form.softShow, поддерживающего тип double (6)"),
            ({"form": {"installEvent": "ghost"}}, "не найден виджет ghost"),
        ]
        for command, text in rows:
            with self.subTest(str(command)):
                link.send(command)
                answer = link.round_trip()
                self.assertEqual(len(answer), 1, answer)
                self.assertTrue(answer[0].endswith(text), answer[0])


class Input(LoaderTest):
    """Real input through XTEST, without a window manager: the form stands
    where it is put."""

    def shown(self):
        link = self.linked()
        link.send({"form": {"geometry": Rect((100, 100, 400, 300)), "visible": True}})
        link.expect(lambda m: isinstance(m, dict) and m.get("event") == "show")
        return link

    def test_click_on_a_connected_button(self):
        link = self.shown()
        link.send({"button": {"SIGNAL": "clicked(bool)"}})
        link.expect(lambda m: isinstance(m, dict) and m.get("values") is True)
        self.display.xdotool("mousemove", "150", "125", "click", "1")
        report, _ = link.expect(lambda m: isinstance(m, dict) and m.get("signal") == "clicked(bool)")
        self.assertEqual(report, {"objectName": "button", "signal": "clicked(bool)", "values": [False]})

    def test_key_in_a_watched_line_edit(self):
        link = self.shown()
        link.send({"edit": {"text": "ab"}, "form": {"installEvent": "edit"}})
        link.expect(lambda m: isinstance(m, dict) and m.get("event") == "installEvent")
        self.display.xdotool("mousemove", "180", "162", "click", "1")
        self.display.xdotool("key", "c")
        report, _ = link.expect(lambda m: isinstance(m, dict) and m.get("objectName") == "edit"
                                and m.get("event") == "key")
        self.assertEqual(report, {"objectName": "edit", "event": "key", "val": 67, "text": "ab"})
        link.send({"gets": [[{"name": "edit", "prop": "text"}], "k"]})
        reply, _ = link.expect(lambda m: isinstance(m, dict) and m.get("index") == "k")
        self.assertEqual(reply["edit"]["text"], "abc")


if __name__ == "__main__":
    unittest.main()
