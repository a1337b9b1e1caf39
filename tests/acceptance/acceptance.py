#!/usr/bin/python3
"""Acceptance roads: the installed program under a real X server and window manager.

Installs the built program into a fresh program folder, starts its own Xvfb, openbox and
D-Bus session (with the accessibility bus), starts the program there with a fresh settings
folder and drives it as a person does: mouse clicks and keys through the X server (xdotool),
window captions as the window manager reports them (wmctrl), widget texts and the keyboard
focus read from the accessibility bus. What the program writes is checked by independent
readers: sqlite3 for the database, qpdf, pdftoppm and zbarimg for the PDF.

Every road owns its data: a road that needs a provider enters one of its own, with the
small pool its run needs, and reads back only that provider's numbers, so that no road
depends on what an earlier one left (a run cancelled on purpose, a road that failed half
way). Only the first road, which meets the empty program folder, and the last, which reads
the captions the others met, have a place in the order. A road waits for long work as a
person does: as long as a progress window of the program shows the work moving, and then
its usual time. A road that fails leaves a screenshot and the program's output in the
artefact folder, the program is started afresh on the same folder, and the next road goes on.

Usage: acceptance.py --build-dir BUILD [--artifacts DIR] [--only ROAD ...] [--screenshots DIR]
ctest runs it as the test "acceptance"; ACCEPTANCE_TRACE=1 prints how long each wait took.
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SUITE_LIMIT = 1080  # seconds for all roads on a busy machine; the test's own limit is 1200
WAIT = 30.0  # seconds to wait for anything the program should show; generous for busy CI

MAIN_CAPTION = "Morvela - program do drukowania seryjnego recept"

# Texts of Qt's own dialogs in the Polish translation (qt6-translations-l10n).
PL_CANCEL = "Anuluj"
PL_FILE_DIALOG_LABELS = ["Szukaj w:", "Nazwa pliku:", "Pliki rodzaju:"]
EN_DIALOG_TEXTS = {"Cancel", "Save", "Open", "Look in:", "File name:", "Files of type:",
                   "Print", "Options >>", "Printer", "&Cancel", "&Save", "&Open"}

# A provider as a person enters it. REGON and licence number are the reference's examples;
# the codes that the form's barcodes must carry follow from them.
PROVIDER = {
    "name": "Przychodnia Zdrowie",
    "provider_block": "Przychodnia Zdrowie, ul. Lipowa 1, Warszawa",
    "regon": "123456789",
    "doctor_block": "lek. Jan Kowalski",
    "pwz": "1234567",
}
REGON_CODE = "21234567890001"
PWZ_CODE = "3012345677"


def check_digit(digits):
    weights = [7, 9, 1, 3]
    return sum(int(d) * weights[i % 4] for i, d in enumerate(digits)) % 10


def number(prefix14, serial, digit21):
    body = "%s%06d%s" % (prefix14, serial, digit21)
    return body + str(check_digit(body))


# The typed pool: four numbers; the XML pool: the five numbers of the pool file.
TYPED_FIRST = number("01070000000000", 123, "8")
TYPED_LAST = number("01070000000000", 126, "8")
TYPED_NUMBERS = [number("01070000000000", s, "8") for s in range(123, 127)]
XML_NUMBERS = [number("01071234567890", s, "9") for s in range(98, 103)]


class RoadFailure(AssertionError):
    pass


class OutOfTime(BaseException):
    """Ends the whole suite, not only the road it meets."""


def fail(message):
    raise RoadFailure(message)


def check(condition, message):
    """A check the road cannot go on without."""
    if not condition:
        fail(message)


# Checks a road can go on after: each failed one is reported and fails the road at its end.
EXPECTED = []
SESSION = None
ROAD = [""]


def expect(condition, message):
    if not condition:
        EXPECTED.append(message)
        if len(EXPECTED) == 1 and SESSION is not None:
            # The screen as it was when the first thing went wrong, not at the road's end.
            EXPECTED[0] += " (screenshot: %s)" % SESSION.screenshot(re.sub(r"\W+", "-", ROAD[0]) + "-first")
    return condition


# --- processes -----------------------------------------------------------------------------

_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # A helper that outlives the suite (killed runner) would hold a display or a bus.
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Session:
    """Xvfb, openbox, a D-Bus session and the program, all in one process group."""

    def __init__(self, build_dir, artifacts):
        self.build_dir = build_dir
        self.artifacts = artifacts
        self.root = tempfile.mkdtemp(prefix="morvela-acceptance-")
        # cmake --install lays the program folder out below the prefix, as a user installs it.
        self.prefix = os.path.join(self.root, "prefix")
        self.program_dir = os.path.join(self.prefix, "lib", "morvela")
        self.work_dir = os.path.join(self.root, "work")
        self.pgid = None
        self.program = None
        self.program_log = None
        self.env = {}
        self.display = None
        self.children = []

    # Every process the suite starts joins the process group of the first one (Xvfb), so
    # that one signal to that group ends them all, including what D-Bus starts on demand.
    def spawn(self, args, **kw):
        group = self.pgid if self.pgid is not None else 0
        kw.setdefault("stdin", subprocess.DEVNULL)
        p = subprocess.Popen(args, process_group=group, preexec_fn=_die_with_parent, **kw)
        if self.pgid is None:
            self.pgid = p.pid
        self.children.append(p)
        return p

    def install(self):
        subprocess.run(["cmake", "--install", self.build_dir, "--prefix", self.prefix],
                       check=True, stdout=subprocess.DEVNULL)
        check(os.path.isfile(os.path.join(self.program_dir, "Morvela")), "the install gave no program file")
        os.makedirs(self.work_dir)
        for d in ("config", "runtime", "home"):
            os.makedirs(os.path.join(self.root, d), mode=0o700)

    def start_desktop(self):
        r, w = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                    "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            text = f.readline().strip()
        check(text.isdigit(), "Xvfb did not report a display")
        self.display = ":" + text
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("QT_", "DBUS_", "XDG_", "AT_SPI", "LC_", "DISPLAY", "WAYLAND"))}
        base.update({
            "DISPLAY": self.display,
            "HOME": os.path.join(self.root, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "LANG": "C.UTF-8",
            # No printer of this machine takes part: the print dialog offers only printing
            # to a file.
            "CUPS_SERVER": os.path.join(self.root, "no-cups.sock"),
        })
        dbus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=base)
        address = dbus.stdout.readline().decode().strip()
        check(address.startswith("unix:"), "dbus-daemon did not report an address")
        base["DBUS_SESSION_BUS_ADDRESS"] = address
        self.env = base
        os.environ.update({k: base[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME")})
        self.spawn(["openbox", "--sm-disable"], env=base, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        until(lambda: subprocess.run(["wmctrl", "-m"], env=base, capture_output=True).returncode == 0,
              "openbox to manage the screen")
        # Held keys repeat, as on a person's keyboard.
        check(x_autorepeat(self.display), "the X server does not repeat held keys")

    def start_program(self):
        env = dict(self.env)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            # The update check stays on this machine.
            "MORVELA_UPDATE_HOST": "127.0.0.1:1",
        })
        self.program_log = open(os.path.join(self.root, "program.log"), "ab")
        self.program = self.spawn([os.path.join(self.program_dir, "Morvela")], cwd=self.program_dir, env=env,
                                  stdout=self.program_log, stderr=subprocess.STDOUT)
        wait_window(MAIN_CAPTION)
        # The splash fades out over the main window; a person starts once it has gone.
        until(lambda: not splash_windows(), "the splash to fade out and close")

    def stop_program(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.program = None

    def restart_program(self):
        self.stop_program()
        self.start_program()

    def screenshot(self, name):
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def screenshot_for_docs(self, name):
        """The active window alone, as a person sees it."""
        os.makedirs(SCREENSHOTS, exist_ok=True)
        wid = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
        time.sleep(0.5)
        subprocess.run(["import", "-display", self.display, "-frame", "-window", wid or "root",
                        os.path.join(SCREENSHOTS, name + ".png")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        if self.pgid is not None:
            # The suite's own children are reaped here; what D-Bus started on demand belongs
            # to the same group and ends with it.
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(self.pgid, sig)
                except ProcessLookupError:
                    break
                deadline = time.time() + 3
                for c in self.children:
                    try:
                        c.wait(max(0.1, deadline - time.time()))
                    except subprocess.TimeoutExpired:
                        pass
                try:
                    os.killpg(self.pgid, 0)
                except ProcessLookupError:
                    break
                while time.time() < deadline:
                    time.sleep(0.1)
                    try:
                        os.killpg(self.pgid, 0)
                    except ProcessLookupError:
                        break
            self.pgid = None
        if self.program_log:
            self.program_log.close()
        shutil.rmtree(self.root, ignore_errors=True)

    # The database, read by an independent reader while the program runs. Read-only and
    # without the checkpoint on close: a reader that finds the database unlocked would
    # otherwise fold the program's write-ahead log into the file and delete it under the
    # running program.
    def sql(self, query):
        db = os.path.join(self.program_dir, "Morvela.nx1")
        out = subprocess.run(["sqlite3", "-readonly", "-batch", "-noheader", "-separator", "|",
                              "-cmd", ".dbconfig no_ckpt_on_close on", db, query],
                             capture_output=True, text=True, timeout=30)
        check(out.returncode == 0, "sqlite3 failed: " + out.stderr.strip())
        return [line.split("|") for line in out.stdout.splitlines() if not line.strip().startswith("no_ckpt_on_close")]


TRACE = os.environ.get("ACCEPTANCE_TRACE")


def until(condition, what, timeout=WAIT, interval=0.2, look_every=1.0):
    """Polls condition until it holds, for timeout seconds. A person waits longer while the
    program works in front of them: as long as one of its progress windows shows the work
    moving (its bar or its text changes), and then the usual time. A look at the progress
    windows takes a moment: a wait that must see its condition promptly looks less often."""
    started = time.time()
    deadline = started + timeout
    # Short waits end before anyone looks at a progress window; a longer one looks every
    # look_every seconds.
    look_at = started + min(5.0, timeout / 2)
    shown = None
    while True:
        value = condition()
        if value:
            if TRACE:
                print("      %5.1f s  %s" % (time.time() - started, what), flush=True)
            return value
        now = time.time()
        # Checked right after the condition: a look at a busy program can take long, and
        # what was awaited may have come meanwhile.
        if now > deadline:
            fail("waited %.0f s for %s%s" % (now - started, what,
                                             " (progress shown: %r)" % (shown,) if shown else ""))
        if now >= look_at:
            now_shown = progress_shown()
            if now_shown is not None:  # a program that does not answer shows nothing new
                if shown is not None and now_shown != shown and (now_shown or shown):
                    deadline = max(deadline, time.time() + timeout)
                shown = now_shown
            look_at = time.time() + look_every
            continue
        time.sleep(interval)


def progress_shown():
    """What the program's progress windows show: caption, texts and bar values of each
    (empty when none is shown), or None when the program cannot be asked."""
    if SESSION is None or SESSION.program is None or SESSION.program.poll() is not None:
        return None
    try:
        app = a11y.application(SESSION.program.pid)
        shown = []
        for i in range(app.childCount if app else 0):
            w = app.getChildAtIndex(i)
            if w is None or not a11y.showing(w):
                continue
            bars = a11y.find_all(w, "progress bar")
            if bars:
                shown.append((w.name, tuple(a11y.texts(w, "label")),
                              tuple(b.queryValue().currentValue for b in bars)))
        return tuple(shown)
    except Exception:
        return None


# --- what the window manager reports -------------------------------------------------------

def wm_windows():
    """(window id, caption) of every window the window manager manages."""
    out = subprocess.run(["wmctrl", "-l"], capture_output=True, text=True).stdout
    result = []
    for line in out.splitlines():
        parts = line.split(None, 3)
        if len(parts) >= 3:
            result.append((int(parts[0], 16), parts[3] if len(parts) == 4 else ""))
    return result


def wm_captions():
    return [c for _, c in wm_windows()]


def splash_windows():
    """Ids of the splash windows the window manager shows, known by their window type."""
    found = []
    for wid, _ in wm_windows():
        out = subprocess.run(["xprop", "-id", str(wid), "_NET_WM_WINDOW_TYPE"], capture_output=True, text=True)
        if "_NET_WM_WINDOW_TYPE_SPLASH" in out.stdout:
            found.append(wid)
    return found


def active_caption():
    out = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True, text=True)
    return out.stdout.strip() if out.returncode == 0 else None


# Captions as the window manager showed them, by the caption each window should carry. A
# window found under a longer caption still lets the road go on; the road "window captions"
# then reports it.
CAPTIONS_SEEN = {}


def caption_matches(wanted, shown):
    return shown == wanted or shown.startswith(wanted + " ")


def wm_window(caption):
    """(window id, caption shown) of a window the window manager shows with this caption, or None."""
    for wid, c in wm_windows():
        if caption_matches(caption, c):
            return wid, c
    return None


def wait_window(caption, timeout=WAIT):
    """Waits until the window manager manages a window with this caption."""
    try:
        wid, shown = until(lambda: wm_window(caption), "a window captioned %r" % caption, timeout)
    except RoadFailure:
        fail("no window captioned %r; the window manager shows %r" % (caption, wm_captions()))
    CAPTIONS_SEEN.setdefault(caption, set()).add(shown)
    return wid


def wait_window_gone(caption, timeout=WAIT):
    until(lambda: not any(caption_matches(caption, c) for c in wm_captions()),
          "the window %r to close" % caption, timeout)


def wait_active(caption, timeout=WAIT):
    try:
        until(lambda: caption_matches(caption, active_caption() or ""), "%r to be the active window" % caption,
              timeout)
    except RoadFailure:
        fail("%r is not the active window (active: %r; windows: %r)" % (caption, active_caption(), wm_captions()))


# --- a person's hands ----------------------------------------------------------------------

class _KeyboardState(ctypes.Structure):
    _fields_ = [("key_click_percent", ctypes.c_int), ("bell_percent", ctypes.c_int),
                ("bell_pitch", ctypes.c_uint), ("bell_duration", ctypes.c_uint), ("led_mask", ctypes.c_ulong),
                ("global_auto_repeat", ctypes.c_int), ("auto_repeats", ctypes.c_char * 32)]


def x_autorepeat(display):
    """Whether the X server repeats a held key, as a person's keyboard does; turns the repeat
    on where it is off."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetKeyboardControl.argtypes = [ctypes.c_void_p, ctypes.POINTER(_KeyboardState)]
    x11.XAutoRepeatOn.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return False
    try:
        state = _KeyboardState()
        x11.XGetKeyboardControl(dpy, ctypes.byref(state))
        if not state.global_auto_repeat:
            x11.XAutoRepeatOn(dpy)
            x11.XSync(dpy, 0)
            x11.XGetKeyboardControl(dpy, ctypes.byref(state))
        return bool(state.global_auto_repeat)
    finally:
        x11.XCloseDisplay(dpy)


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def key(*keys):
    for k in keys:
        xdotool("key", "--clearmodifiers", k)
        time.sleep(0.15)


def type_text(text):
    xdotool("type", "--delay", "40", text)
    time.sleep(0.2)


def click_at(x, y):
    # No --sync: it waits for a motion that never comes when the pointer is already there.
    xdotool("mousemove", x, y)
    time.sleep(0.15)
    xdotool("click", "1")
    time.sleep(0.2)


def click(node):
    click_at(*a11y.center(node))


# --- what a person sees, through the accessibility bus -------------------------------------

class A11y:
    def __init__(self):
        self._pyatspi = None

    @property
    def api(self):
        if self._pyatspi is None:
            import pyatspi  # needs the session bus of the suite in the environment
            self._pyatspi = pyatspi
        return self._pyatspi

    def application(self, pid):
        desktop = self.api.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    def window(self, pid, caption):
        """The program's top-level window of this caption, as the accessibility bus has it."""
        app = self.application(pid)
        if app is None:
            return None
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            try:
                if w is not None and w.name == caption and self.showing(w):
                    return w
            except Exception:
                continue
        return None

    def gone(self, node):
        try:
            return not self.showing(node)
        except Exception:
            return True

    def showing(self, node):
        return node.getState().contains(self.api.STATE_SHOWING)

    def enabled(self, node):
        return node.getState().contains(self.api.STATE_ENABLED)

    def focused(self, node):
        return node.getState().contains(self.api.STATE_FOCUSED)

    def role(self, node):
        return node.getRoleName()

    def walk(self, node, max_children=60):
        """Every node under node (node included) that is showing; big tables are not entered."""
        stack = [node]
        while stack:
            n = stack.pop()
            if n is None:
                continue
            try:
                if not self.showing(n):
                    continue
                yield n
                count = n.childCount
                if count > max_children:
                    continue
                stack.extend(reversed([n.getChildAtIndex(i) for i in range(count)]))
            except Exception:
                continue

    def find_all(self, root, role=None, name=None):
        out = []
        for n in self.walk(root):
            try:
                if role is not None and n.getRoleName() != role:
                    continue
                if name is not None and n.name != name:
                    continue
                out.append(n)
            except Exception:
                continue
        return out

    def find(self, root, role=None, name=None):
        found = self.find_all(root, role, name)
        check(found, "no %s named %r in %r" % (role or "element", name, root.name))
        return found[0]

    def texts(self, root, role):
        return [n.name for n in self.find_all(root, role)]

    def focus(self, root):
        for n in self.walk(root):
            if self.focused(n):
                return n
        return None

    def center(self, node):
        x, y, w, h = self.extents(node)
        check(w > 0 and h > 0, "%r has no place on the screen" % node.name)
        return x + w // 2, y + h // 2

    def extents(self, node):
        e = node.queryComponent().getExtents(self.api.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def text(self, node):
        try:
            t = node.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return node.name


a11y = A11y()


class Program:
    """The program's windows as a person meets them: caption from the window manager, content
    from the accessibility bus."""

    def __init__(self, session):
        self.s = session

    @property
    def pid(self):
        return self.s.program.pid

    def window(self, caption, timeout=WAIT):
        wait_window(caption, timeout)
        return until(lambda: a11y.window(self.pid, caption),
                     "the window %r on the accessibility bus" % caption, timeout)


# --- the roads -----------------------------------------------------------------------------

def normalise(text):
    return " ".join(text.split())


def file_dialog(p, caption):
    """The file question, found by its file-name field whatever language it speaks, so that the
    road can go on; its caption and its texts are checked here."""
    def find():
        app = a11y.application(p.pid)
        if app is None:
            return None
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            try:
                if a11y.showing(w) and any(n.name in ("Nazwa pliku:", "File name:") for n in a11y.find_all(w, "text")):
                    return w
            except Exception:
                continue
        return None
    w = until(find, "a file question (%r)" % caption)
    shown = [c for c in wm_captions() if c == w.name or c.startswith(w.name + " ")]
    CAPTIONS_SEEN.setdefault(caption, set()).update(shown if w.name == caption else [w.name] + shown)
    labels = set(a11y.texts(w, "label"))
    buttons = set(a11y.texts(w, "push button"))
    headers = set(a11y.texts(w, "table column header"))
    english = sorted((labels | buttons | headers) & (EN_DIALOG_TEXTS | {"Back", "Forward", "Parent Directory",
                     "Create New Folder", "List View", "Detail View", "Name", "Size", "Type", "Date Modified"}))
    expect(not english, "the file question %r shows English texts: %r" % (w.name, english))
    missing = [t for t in PL_FILE_DIALOG_LABELS + [PL_CANCEL] if t not in labels | buttons]
    expect(not missing, "the file question %r lacks the Polish texts %r (it shows %r)" % (
        w.name, missing, sorted(labels | buttons)))
    wait_focus(w, "the file-name field of %r to have the focus" % w.name, lambda f: a11y.role(f) == "text")
    return w


def answer_file_dialog(p, window, path):
    """Types the file's full name into the focused file-name field and presses Enter. Qt's
    completion sometimes takes that Enter: the dialog moves into the file's folder and stays
    open. A person then sees the field no longer naming the file, types the name again and
    presses Enter once more."""
    def field_text(field):
        try:
            return a11y.text(field)
        except Exception:
            return None

    def looking_in():
        try:
            return [a11y.text(c) for c in a11y.find_all(window, "combo box")][:1]
        except Exception:
            return None

    for attempt in range(3):
        field = wait_focus(window, "the file-name field of %r to have the focus" % window.name,
                           lambda f: a11y.role(f) == "text")
        if attempt:
            key("ctrl+a")
        type_text(path)
        until(lambda: field_text(field) == path, "the file-name field to read %r" % path)
        folder = looking_in()
        key("Return")
        def settled():
            if a11y.gone(window):
                return "closed"
            text, shown = field_text(field), looking_in()
            if text is not None and shown is not None and (text != path or shown != folder):
                return "stayed"
            return None
        outcome = until(settled, "the file question to close after Enter")
        if outcome == "closed":
            return
        if TRACE:
            print("      the file question stayed after Enter (it shows %r, field %r); typing again" % (
                looking_in(), field_text(field)), flush=True)
    fail("the file question %r stays open after three times Enter on %r" % (window.name, path))


def wait_focus(window, what, condition, timeout=WAIT):
    """The element that has the focus once condition holds for it."""
    def found():
        f = a11y.focus(window)
        return f if f is not None and condition(f) else None
    try:
        return until(found, what, timeout)
    except RoadFailure:
        f = a11y.focus(window)
        fail("%s: the focus is on %s" % (what, "nothing" if f is None else "%s %r" % (a11y.role(f), f.name)))


def focus_identity(node):
    """What tells one focused element from another: its role, name and place."""
    try:
        return (a11y.role(node), node.name, a11y.extents(node))
    except Exception:
        return None


def move_focus(window, keys):
    """Presses a key that moves the focus (Tab, shift+Tab) and waits, as a person watches the
    focus frame, until another element has it; returns that element, or None when the focus
    stays where it was."""
    before = a11y.focus(window)
    before = focus_identity(before) if before is not None else None
    key(keys)

    def moved():
        f = a11y.focus(window)
        return f if f is not None and focus_identity(f) != before else None
    try:
        return until(moved, "%s to move the focus" % keys)
    except RoadFailure:
        return None


def message_box(p, caption, text, buttons):
    """Waits for the message box, checks its text and the Polish texts of its buttons."""
    w = p.window(caption)
    shown = normalise(" ".join(n.name for n in a11y.find_all(w, "label") if n.name))
    check(normalise(text) in shown, "message box %r says %r, not %r" % (caption, shown, text))
    names = [n for n in a11y.texts(w, "push button") if n]
    expect(sorted(names) == sorted(buttons), "message box %r has the buttons %r, not %r" % (caption, names, buttons))
    return w


def press(window, *names):
    """Clicks the first button of these names (a Polish one, or its English fallback that
    the road still needs to go on)."""
    for name in names:
        found = a11y.find_all(window, "push button", name)
        if found:
            check(a11y.enabled(found[0]), "the button %r of %r is disabled" % (name, window.name))
            click(found[0])
            return
    fail("no button %r in %r (buttons: %r)" % (names, window.name, a11y.texts(window, "push button")))


def stored_numbers(s, sw):
    """(number, marked) of every number of the provider sw."""
    return sorted(s.sql("select REC_Numer, REC_Closed from m_recepty where REC_SW_Id = %d" % sw))


def unmarked(s, sw):
    return int(s.sql("select count(*) from m_recepty where REC_SW_Id = %d and REC_Closed = 0" % sw)[0][0])


def own_provider(s, p, name):
    """A provider of the road's own, entered through "Nowy" (short name, REGON and licence
    number, which the forms' barcodes carry); the main window keeps it as the current
    provider, whose pools and runs the road then works on. Returns its id."""
    check(not s.sql("select SW_Id from m_swiadczeniodawca where SW_NazwaSkrocona = '%s' collate binary" % name),
          "a provider %r is there before the road entered it" % name)
    press(p.window(MAIN_CAPTION), "Nowy")
    d = p.window("Nowy świadczeniodawca")
    wait_focus(d, "the short-name edit to have the focus",
               lambda f: f.name == "Krótka nazwa świadczeniodawcy/lekarza")
    type_text(name)
    for field, value in (("REGON", PROVIDER["regon"]), ("Nr pr. wyk. zawodu", PROVIDER["pwz"])):
        click(a11y.find(d, "text", field))
        type_text(value)
        until(lambda: a11y.text(a11y.find(d, "text", field)) == value, "%r to read %r" % (field, value))
    press(d, "Ok")
    wait_window_gone("Nowy świadczeniodawca")
    rows = s.sql("select SW_Id from m_swiadczeniodawca where SW_NazwaSkrocona = '%s' collate binary" % name)
    check(len(rows) == 1, "the provider %r is stored %d times" % (name, len(rows)))
    return int(rows[0][0])


def road_first_start(s, p):
    """First start in an empty program folder: the main window, no error, the defaults."""
    main = p.window(MAIN_CAPTION)
    others = [c for c in wm_captions() if not caption_matches(MAIN_CAPTION, c)]
    check(not others, "other windows at start: %r" % others)
    labels = a11y.texts(main, "label")
    check(any(t.startswith("wer.: ") and len(t) > 6 for t in labels), "no version in the status bar: %r" % labels)
    template = [a11y.text(n) for n in a11y.find_all(main, "text")]
    check("recepta02.fr3" in template, "template edit: %r" % template)
    check(os.path.isfile(os.path.join(s.program_dir, "Morvela.nx1")), "no database in the program folder")
    rows = s.sql("select count(*) from m_swiadczeniodawca")
    check(rows == [["0"]], "providers at first start: %r" % rows)


def road_new_provider(s, p):
    """"Nowy": short name, logo from a picture file, both formatted blocks, REGON, licence
    number and NFZ branch; "Ok" stores the row."""
    main = p.window(MAIN_CAPTION)
    press(main, "Nowy")
    d = p.window("Nowy świadczeniodawca")
    wait_focus(d, "the short-name edit to have the focus",
               lambda f: f.name == "Krótka nazwa świadczeniodawcy/lekarza")
    type_text(PROVIDER["name"])

    press(d, "Wskaż plik")
    logo = os.path.join(s.work_dir, "logo.png")
    shutil.copy(os.path.join(HERE, "..", "fixtures", "picture", "logo.png"), logo)
    answer_file_dialog(p, file_dialog(p, "Otwórz"), logo)

    for field, value in (("Dane świadczeniodawcy", PROVIDER["provider_block"]), ("REGON", PROVIDER["regon"]),
                         ("Dane lekarza", PROVIDER["doctor_block"]), ("Nr pr. wyk. zawodu", PROVIDER["pwz"])):
        click(a11y.find(d, "text", field))
        type_text(value)
        try:
            until(lambda: a11y.text(a11y.find(d, "text", field)) == value, "%r to read %r" % (field, value))
        except RoadFailure:
            fail("%r reads %r after typing %r" % (field, a11y.text(a11y.find(d, "text", field)), value))

    # The NFZ branch from the combo's list, as a person picks it.
    combo = a11y.find(d, "combo box", "Umieść nr oddziału NFZ na recepcie")
    x, y, w, h = a11y.extents(combo)
    click_at(x + w - 8, y + h // 2)
    item = until(lambda: a11y.find_all(combo, "list item", "07 - Mazowiecki"), "the NFZ list")[0]
    click(item)
    press(d, "Ok")
    wait_window_gone("Nowy świadczeniodawca")

    rows = s.sql("select SW_NazwaSkrocona, SW_REGON, SW_PrWyk, SW_NFZ, substr(hex(SW_Logo),1,4), "
                 "SW_HTML like '{\\rtf%%', instr(SW_HTML, 'Lipowa'), instr(SW_Lekarz, 'Kowalski') "
                 "from m_swiadczeniodawca where SW_NazwaSkrocona = '%s' collate binary" % PROVIDER["name"])
    check(len(rows) == 1, "providers stored: %r" % rows)
    name, regon, pwz, nfz, logo_magic, rtf, html_has, doctor_has = rows[0]
    check((name, regon, pwz, nfz) == (PROVIDER["name"], PROVIDER["regon"], PROVIDER["pwz"], "07"),
          "stored provider: %r" % rows[0])
    check(logo_magic == "424D", "the logo is not stored as a BMP picture (starts with %r)" % logo_magic)
    check(rtf == "1" and html_has != "0" and doctor_has != "0", "the formatted blocks are not stored: %r" % rows[0])
    count = "Św.: %s" % s.sql("select count(*) from m_swiadczeniodawca")[0][0]
    labels = a11y.texts(p.window(MAIN_CAPTION), "label")
    check(count in labels, "the status bar does not read %r: %r" % (count, labels))


def road_provider_blocks_tab(s, p):
    """The provider editor's keyboard: Tab moves the focus out of the provider block to
    "REGON" and out of the doctor block to "Nr pr. wyk. zawodu", Shift+Tab back into each
    block, and neither types into a block; "Anuluj" stores nothing."""
    before = s.sql("select count(*) from m_swiadczeniodawca")
    press(p.window(MAIN_CAPTION), "Nowy")
    d = p.window("Nowy świadczeniodawca")
    for block, below, typed in (("Dane świadczeniodawcy", "REGON", "Gabinet"), ("Dane lekarza", "Nr pr. wyk. zawodu", "lek.")):
        node = a11y.find(d, "text", block)
        click(node)
        wait_focus(d, "a click to put the focus into %r" % block, lambda f: f.name == block)
        type_text(typed)
        until(lambda: a11y.text(node) == typed, "%r to read %r" % (block, typed))
        f = move_focus(d, "Tab")
        check(f is not None, "Tab does not move the focus out of %r" % block)
        check(f.name == below, "Tab moves the focus from %r to %s %r, not to %r" % (block, a11y.role(f), f.name, below))
        if SCREENSHOTS and below == "REGON":
            s.screenshot_for_docs("acceptance-provider-editor-tab-past-block")
        f = move_focus(d, "shift+Tab")
        check(f is not None and f.name == block, "Shift+Tab moves the focus from %r to %r, not back into %r" % (
            below, f.name if f is not None else None, block))
        check(a11y.text(node) == typed, "%r reads %r after Tab and Shift+Tab" % (block, a11y.text(node)))
    press(d, "Anuluj")
    wait_window_gone("Nowy świadczeniodawca")
    check(s.sql("select count(*) from m_swiadczeniodawca") == before, "'Anuluj' stored a provider")


def open_pool_editor(p):
    main = p.window(MAIN_CAPTION)
    press(main, "Nowa pula")
    return p.window("Nowa pula recept")


def pool_edits(d):
    edits = sorted(a11y.find_all(d, "text"), key=lambda n: a11y.extents(n)[0])
    check(len(edits) == 2, "the pool editor has %d number edits" % len(edits))
    return edits


def count_label(d):
    return [t for t in a11y.texts(d, "label") if t.startswith("Ilość recept: ")]


def road_pool_tab_order(s, p):
    """The pool editor's keyboard: Tab moves the focus through both edits and the three
    buttons in their order, and Space presses the focused button ("Zamknij" closes)."""
    sw = own_provider(s, p, "Kolejnosc w puli")
    d = open_pool_editor(p)
    first, second = pool_edits(d)

    def name(f):
        if f is None:
            return None
        if a11y.role(f) == "text":
            return "Recepta1Edit" if a11y.extents(f)[0] == a11y.extents(first)[0] else "Recepta2Edit"
        return f.name

    wait_focus(d, "the first number edit to have the focus", lambda f: name(f) == "Recepta1Edit")
    type_text(TYPED_FIRST)
    key("Tab")
    wait_focus(d, "Tab to move to the second number edit", lambda f: name(f) == "Recepta2Edit")
    type_text(TYPED_LAST)
    until(lambda: count_label(d) == ["Ilość recept: 4"], "the count of the typed range")
    expected = ["Z pliku", "Generuj", "Zamknij", "Recepta1Edit", "Recepta2Edit"]
    seen = ["Recepta2Edit"]
    for want in expected:
        got = name(move_focus(d, "Tab"))
        if got != want:
            fail("Tab moves the focus from %r to %r; the order is Recepta2Edit, %s" % (
                seen[-1], got, ", ".join(expected)))
        seen.append(want)
        if want == "Generuj" and SCREENSHOTS:
            s.screenshot_for_docs("acceptance-pool-editor-focus-generuj")
    # Back to "Zamknij", and Space presses it.
    key("shift+Tab", "shift+Tab")
    wait_focus(d, "Shift+Tab to go back to 'Zamknij'", lambda f: name(f) == "Zamknij")
    key("space")
    wait_window_gone("Nowa pula recept")
    check(not stored_numbers(s, sw), "closing the editor stored numbers")


def road_pool_typed(s, p):
    """A pool generated from a typed range: the count, "Generuj", the closing message."""
    sw = own_provider(s, p, "Pula wpisana")
    d = open_pool_editor(p)
    type_text(TYPED_FIRST)
    key("Tab")
    type_text(TYPED_LAST)
    until(lambda: count_label(d) == ["Ilość recept: 4"], "the count of the typed range")
    generuj = a11y.find(d, "push button", "Generuj")
    check(a11y.enabled(generuj), "'Generuj' is not enabled for a valid range")
    click(generuj)
    box = message_box(p, "Numery recept z puli",
                      "Pomyślnie zakończono operację generowania numerów recept. Wstawiono 4 recept.", ["OK"])
    press(box, "OK")
    wait_window_gone("Numery recept z puli")
    first, second = pool_edits(d)
    check(a11y.text(first) == "" and a11y.text(second) == "", "the edits are not emptied after the run")
    press(d, "Zamknij")
    wait_window_gone("Nowa pula recept")
    rows = stored_numbers(s, sw)
    check(rows == [[n, "0"] for n in TYPED_NUMBERS], "stored numbers: %r" % rows)


def road_pool_xml(s, p):
    """A pool from an XML pool file: "Z pliku", the file question, the range chooser with the
    keyboard, then "Generuj"."""
    pool_file = os.path.join(s.work_dir, "pula.xml")
    shutil.copy(os.path.join(HERE, "pula.xml"), pool_file)
    sw = own_provider(s, p, "Pula z pliku")
    d = open_pool_editor(p)
    press(d, "Z pliku")
    answer_file_dialog(p, file_dialog(p, "Wskaż plik znumerami recept"), pool_file)
    chooser = p.window("Importowanie pul recept z pliku XML")
    # "Wstaw" reached with Tab and pressed with Space; the mouse only when the keyboard can't.
    wstaw = a11y.find(chooser, "push button", "Wstaw")
    reached = a11y.focused(wstaw)
    for _ in range(4):
        if reached or move_focus(chooser, "Tab") is None:
            break
        reached = a11y.focused(wstaw)
    if expect(reached, "'Wstaw' of the range chooser cannot be reached with Tab"):
        key("space")
        try:
            wait_window_gone("Importowanie pul recept z pliku XML")
        except RoadFailure:
            expect(False, "Space on 'Wstaw' does not take the range")
            click(wstaw)
    else:
        click(wstaw)
    wait_window_gone("Importowanie pul recept z pliku XML")
    first, second = pool_edits(d)
    check((a11y.text(first), a11y.text(second)) == (XML_NUMBERS[0], XML_NUMBERS[-1]),
          "the edits read %r and %r after the import" % (a11y.text(first), a11y.text(second)))
    until(lambda: count_label(d) == ["Ilość recept: 5"], "the count of the imported range")
    press(d, "Generuj")
    message_box(p, "Numery recept z puli",
                "Pomyślnie zakończono operację generowania numerów recept. Wstawiono 5 recept.", ["OK"])
    wait_active("Numery recept z puli")
    key("Return")  # the box's default button
    wait_window_gone("Numery recept z puli")
    press(d, "Zamknij")
    wait_window_gone("Nowa pula recept")
    rows = stored_numbers(s, sw)
    check(rows == [[n, "0"] for n in XML_NUMBERS], "stored numbers: %r" % rows)


# --- the runs: printing and exporting a provider's numbers ---------------------------------

def new_pool(p, first_serial, count):
    """A pool of count numbers of the current provider, typed as a range in the pool editor;
    returns the numbers."""
    numbers = [number("01070000000000", n, "8") for n in range(first_serial, first_serial + count)]
    d = open_pool_editor(p)
    type_text(numbers[0])
    key("Tab")
    type_text(numbers[-1])
    until(lambda: count_label(d) == ["Ilość recept: %d" % count], "the count of the typed range")
    press(d, "Generuj")
    box = message_box(p, "Numery recept z puli", "Wstawiono %d recept." % count, ["OK"])
    press(box, "OK")
    wait_window_gone("Numery recept z puli")
    press(d, "Zamknij")
    wait_window_gone("Nowa pula recept")
    return numbers


def run_of_own(s, p, provider, first_serial, count):
    """The road's own provider with a pool of count numbers, the whole run it prints or
    exports; returns the provider's id and the numbers."""
    sw = own_provider(s, p, provider)
    numbers = new_pool(p, first_serial, count)
    check(stored_numbers(s, sw) == [[n, "0"] for n in numbers], "the run is not the new pool, unmarked: %r" % (
        stored_numbers(s, sw)[:12],))
    return sw, numbers


def wait_enabled(window, name):
    """The confirmation questions take no input for their first moment: a person waits until
    their buttons come alive."""
    button = a11y.find(window, "push button", name)
    until(lambda: a11y.enabled(button), "the button %r of %r to be enabled" % (name, window.name))
    return button


def progress_windows(p):
    """Captions of the program's windows that show a progress bar."""
    app = a11y.application(p.pid)
    found = []
    for i in range(app.childCount if app else 0):
        w = app.getChildAtIndex(i)
        try:
            if a11y.showing(w) and a11y.find_all(w, "progress bar"):
                found.append(w.name)
        except Exception:
            continue
    return found


def print_dialog(p, preview, path):
    """"Drukuj" in the preview, and Qt's print dialog printing to a file (this machine has no
    printer) with the output file named in the dialog's file field; returns the dialog."""
    press(preview, "Drukuj")
    dialog = p.window("Drukowanie")
    fields = [n for n in a11y.find_all(dialog, "text") if a11y.enabled(n) and "pdf" in a11y.text(n).lower()]
    check(fields, "the print dialog offers no output file (texts: %r)" % [a11y.text(n) for n in a11y.find_all(dialog, "text")])
    click(fields[0])
    key("ctrl+a")
    type_text(path)
    until(lambda: a11y.text(fields[0]) == path, "the print dialog's file field to read %r" % path)
    return dialog


def print_to_file(p, preview, path):
    press(print_dialog(p, preview, path), "Wydrukuj", "Print")


PRINT_QUESTION = "Czy recepty zostały wydrukowane poprawnie?"


def road_print_cancel(s, p):
    """"Wydruk": the preview, printing from it (to a file: this machine has no printer), Cancel
    in the question, back to the main window: nothing marked."""
    sw, numbers = run_of_own(s, p, "Wydruk anulowany", 500000, 9)
    press(p.window(MAIN_CAPTION), "Wydruk")
    preview = p.window("Podgląd wydruku")
    printed = os.path.join(s.work_dir, "wydruk.pdf")
    dialog = print_dialog(p, preview, printed)
    buttons = set(a11y.texts(dialog, "push button"))
    labels = set(a11y.texts(dialog, "label"))
    english = sorted((buttons | labels) & (EN_DIALOG_TEXTS | {"Printer", "Properties", "Copies", "&Print"}))
    expect(not english, "the print dialog shows English texts: %r" % english)
    expect({"Wydrukuj", PL_CANCEL} <= buttons, "the print dialog lacks 'Wydrukuj'/'Anuluj': %r" % sorted(buttons))
    press(dialog, "Wydrukuj", "Print")
    box = message_box(p, "potwierdzenie", PRINT_QUESTION, ["OK", PL_CANCEL])
    wait_enabled(box, PL_CANCEL)
    press(box, PL_CANCEL, "Cancel")
    wait_window_gone("potwierdzenie")
    check(os.path.getsize(printed) > 0 if os.path.exists(printed) else False, "nothing was printed to the file")
    press(p.window("Podgląd wydruku"), "Zamknij")
    wait_window_gone("Podgląd wydruku")
    wait_active(MAIN_CAPTION)
    check(unmarked(s, sw) == len(numbers), "Cancel marked numbers: %r" % stored_numbers(s, sw))


def barcodes_by_thirds(pdf, pages, pdftoppm_args):
    """The barcodes read from the PDF's pages (rendered into the new folder pages with
    pdftoppm_args), each third of a page read by itself: three forms stand side by side."""
    os.makedirs(pages)
    subprocess.run(["pdftoppm"] + pdftoppm_args + ["-gray", pdf, os.path.join(pages, "p")], check=True)
    thirds = []
    for page in sorted(os.listdir(pages)):
        base = os.path.join(pages, page[:-4])
        subprocess.run(["convert", base + ".pgm", "-crop", "3x1@", "+repage", base + "-%d.pgm"], check=True)
        thirds += ["%s-%d.pgm" % (base, third) for third in range(3)]
    z = subprocess.run(["zbarimg", "--quiet", "--raw"] + thirds, capture_output=True, text=True)
    return [l for l in z.stdout.splitlines() if l]


def road_pdf_export(s, p):
    """"Eksport do pdf": the file named after a pause longer than the progress window's minimum
    duration, OK in the question: the file is a sound PDF whose every barcode reads, and the
    numbers are marked used."""
    sw, numbers = run_of_own(s, p, "Eksport po przerwie", 600000, 9)
    pdf = os.path.join(s.work_dir, "recepty.pdf")
    press(p.window(MAIN_CAPTION), "Eksport do pdf")
    question = file_dialog(p, "Eksport do PDF")
    if SCREENSHOTS:
        s.screenshot_for_docs("acceptance-pdf-export-file-question")
    time.sleep(5)  # a person reading the folder before naming the file
    progress = progress_windows(p)
    check(not progress, "a progress window %r is shown over the file question" % progress)
    wait_active("Eksport do PDF")
    answer_file_dialog(p, question, pdf)
    text = ("Czy eksport został wykonany poprawnie? "
            "Wciśnięcie Ok spowoduje oznaczenie numerówrecept, jako wykorzystane.")
    box = message_box(p, "Potwierdzenie", text, ["OK", PL_CANCEL])
    wait_enabled(box, "OK")
    if SCREENSHOTS:
        s.screenshot_for_docs("acceptance-message-box-potwierdzenie")
    press(box, "OK")
    wait_window_gone("Potwierdzenie")

    # The box goes before the numbers are marked: the marks are awaited, not read at once.
    try:
        until(lambda: unmarked(s, sw) == 0, "the numbers to be marked used")
    except RoadFailure:
        fail("numbers not marked used after OK: %r" % stored_numbers(s, sw))
    check(os.path.isfile(pdf), "no PDF file %s" % pdf)
    q = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    check(q.returncode == 0, "qpdf --check: %s" % (q.stdout + q.stderr).strip()[-500:])
    # Every sheet after the cover carries three forms side by side, each with its number,
    # REGON and licence codes: each third of a page is read by itself, so every barcode
    # counts, not one of each text per page; 150 dpi is enough for every code.
    decoded = barcodes_by_thirds(pdf, os.path.join(s.root, "pages"), ["-r", "150", "-f", "2"])
    want = sorted(numbers + [REGON_CODE] * 9 + [PWZ_CODE] * 9)
    check(sorted(decoded) == want, "barcodes read from the PDF: %r, expected %r" % (sorted(decoded), want))


SHORT_RUN = 10000  # numbers: an export of a few seconds, long enough for a hand to reach "Przerwij"


def przerwij_position(p, pdf):
    """Where "Przerwij" of the export's progress window is: learned on an export of the run,
    which the click then stops (or which ends first, and whose question is cancelled)."""
    press(p.window(MAIN_CAPTION), "Eksport do pdf")
    answer_file_dialog(p, file_dialog(p, "Eksport do PDF"), pdf)
    def progress_or_question():
        return a11y.window(p.pid, "Eksport do PDF") or a11y.window(p.pid, "Potwierdzenie")
    window = until(progress_or_question, "the export's progress window", interval=0.05)
    check(window.name == "Eksport do PDF", "the export ended before its progress window could be read")
    x, y = a11y.center(a11y.find(window, "push button", "Przerwij"))
    click_at(x, y)
    ended = until(progress_or_question, "the export to stop")
    if ended.name == "Potwierdzenie":
        wait_enabled(ended, PL_CANCEL)
        press(ended, PL_CANCEL)
        wait_window_gone("Potwierdzenie")
    else:
        message_box(p, "Eksport do PDF", "Eksport do pliku PDF został przerwany.", ["OK"])
        press(ended, "OK")
        wait_window_gone("Eksport do PDF")
    return x, y


def road_export_ends_under_a_click(s, p):
    """A short export ends just as the user clicks "Przerwij": the click lands where the
    question comes up, and must not answer it; the progress window is gone when it is asked."""
    sw, _ = run_of_own(s, p, "Klik przy Przerwij", 100000, SHORT_RUN)
    pdf = os.path.join(s.work_dir, "krotki.pdf")
    x, y = przerwij_position(p, pdf)
    check(unmarked(s, sw) == SHORT_RUN, "stopping the export marked numbers")
    for attempt in range(3):
        if attempt:  # the numbers the late hand marked are gone: a fresh pool for the next try
            new_pool(p, 100000 + attempt * SHORT_RUN, SHORT_RUN)
        # The hand rests on "Przerwij" while the export runs, and clicks the moment the
        # export ends and the question comes up.
        press(p.window(MAIN_CAPTION), "Eksport do pdf")
        answer_file_dialog(p, file_dialog(p, "Eksport do PDF"), pdf)
        xdotool("mousemove", x, y)
        # The question came up after the last look that did not find it began: the click
        # comes at most this long after it (the looks at the export's progress are rare).
        absent = [time.time()]
        def question():
            looked = time.time()
            found = wm_window("Potwierdzenie")
            if not found:
                absent[0] = looked
            return found
        until(question, "the question after the export", interval=0.01, look_every=5.0)
        xdotool("click", "1")
        late = time.time() - absent[0]
        try:
            box = p.window("Potwierdzenie", timeout=5)
            break
        except RoadFailure:
            # A click that this machine delivered long after the question came up is a
            # deliberate answer by the question's own rule; only a prompt click proves a fault.
            if late < 0.25:
                fail("the click meant for 'Przerwij' answered the question: %d of %d numbers left unmarked" % (
                    unmarked(s, sw), SHORT_RUN))
            print("      the click came up to %.0f ms after the question: tried again" % (late * 1000), flush=True)
    else:
        fail("the machine never delivered the click within a quarter second of the question")
    wait_enabled(box, "OK")
    check(a11y.window(p.pid, "Potwierdzenie") is not None, "the click meant for 'Przerwij' answered the question")
    expect(not progress_windows(p), "a progress window is shown with the question: %r" % progress_windows(p))
    expect(active_caption() == "Potwierdzenie", "the question is not the active window: %r" % active_caption())
    if SCREENSHOTS:  # the whole screen: the question alone, the progress window gone
        subprocess.run(["import", "-display", s.display, "-window", "root",
                        os.path.join(SCREENSHOTS, "acceptance-export-question-after-short-export.png")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(unmarked(s, sw) == SHORT_RUN, "numbers were marked before the question was answered")
    press(box, PL_CANCEL, "Cancel")
    wait_window_gone("Potwierdzenie")
    check(unmarked(s, sw) == SHORT_RUN, "Cancel marked numbers")


PRINT_RUN = 30  # numbers: ten sheets, a short print run


def road_print_question_in_front(s, p):
    """Printing a short run from the preview: the question comes in front of everything, the
    printing's progress window does not come back over it, and Enter answers it."""
    sw, _ = run_of_own(s, p, "Pytanie na wierzchu", 200000, PRINT_RUN)
    press(p.window(MAIN_CAPTION), "Wydruk")
    preview = p.window("Podgląd wydruku")
    print_to_file(p, preview, os.path.join(s.work_dir, "krotki-wydruk.pdf"))
    box = message_box(p, "potwierdzenie", PRINT_QUESTION, ["OK", PL_CANCEL])
    wait_active("potwierdzenie")
    wait_enabled(box, "OK")
    # By now the progress window's own delay is long over: it must not be there.
    check(not progress_windows(p), "a progress window is shown over the question: %r" % progress_windows(p))
    wait_active("potwierdzenie")
    key("Return")
    wait_window_gone("potwierdzenie")
    until(lambda: unmarked(s, sw) == 0, "Enter (OK) to mark the run's numbers")
    press(p.window("Podgląd wydruku"), "Zamknij")
    wait_window_gone("Podgląd wydruku")


HELD = 1.5  # seconds a key stays down after the question has come up


def road_held_key(s, p):
    """Enter pressed on the print dialog and held down across the question after printing
    and 1.5 s beyond, the X server repeating it: the question stays open and nothing is
    marked; a fresh Enter, once the key was released, answers it."""
    check(x_autorepeat(s.display), "the X server does not repeat held keys")
    sw, _ = run_of_own(s, p, "Przytrzymany Enter", 400000, PRINT_RUN)
    press(p.window(MAIN_CAPTION), "Wydruk")
    preview = p.window("Podgląd wydruku")
    print_dialog(p, preview, os.path.join(s.work_dir, "przytrzymany.pdf"))
    wait_active("Drukowanie")
    # Enter in the file field prints (the dialog's default button, "Wydrukuj").
    xdotool("keydown", "Return")
    try:
        # A busy machine may show the question only briefly before the held key answers it.
        until(lambda: wm_window("potwierdzenie") or unmarked(s, sw) < PRINT_RUN, "the question after printing")
        time.sleep(HELD)
    finally:
        xdotool("keyup", "Return")
    check(wm_window("potwierdzenie"), "the held Enter answered the question (%d of %d numbers marked so far)" % (
        PRINT_RUN - unmarked(s, sw), PRINT_RUN))
    check(unmarked(s, sw) == PRINT_RUN, "numbers were marked with the question still open")
    box = message_box(p, "potwierdzenie", PRINT_QUESTION, ["OK", PL_CANCEL])
    wait_active("potwierdzenie")
    wait_enabled(box, "OK")
    check(unmarked(s, sw) == PRINT_RUN, "numbers were marked before the question was answered")
    key("Return")
    wait_window_gone("potwierdzenie")
    until(lambda: unmarked(s, sw) == 0, "a fresh Enter (OK) to mark the run's numbers")
    press(p.window("Podgląd wydruku"), "Zamknij")
    wait_window_gone("Podgląd wydruku")


def road_page_setup_unchanged(s, p):
    """The page setup opened on the upright cover and confirmed with OK, nothing changed:
    printing to a file gives the form sheets lying at full size, every barcode readable at
    150 dpi."""
    sw, numbers = run_of_own(s, p, "Ustawienia strony", 300000, 9)
    press(p.window(MAIN_CAPTION), "Wydruk")
    preview = p.window("Podgląd wydruku")
    press(preview, "Ustawienia strony…")
    setup = p.window("Ustawienia strony")
    press(setup, "OK")
    wait_window_gone("Ustawienia strony")
    printed = os.path.join(s.work_dir, "ustawienia-strony.pdf")
    print_to_file(p, preview, printed)
    box = message_box(p, "potwierdzenie", PRINT_QUESTION, ["OK", PL_CANCEL])
    wait_enabled(box, PL_CANCEL)
    press(box, PL_CANCEL, "Cancel")
    wait_window_gone("potwierdzenie")
    press(p.window("Podgląd wydruku"), "Zamknij")
    wait_window_gone("Podgląd wydruku")
    check(unmarked(s, sw) == 9, "Cancel marked numbers")

    info = subprocess.run(["pdfinfo", "-f", "1", "-l", "99", printed], capture_output=True, text=True).stdout
    sizes = [" ".join(l.split("size:")[1].split()[:3]) for l in info.splitlines() if re.match(r"Page +\d+ size:", l)]
    check(sizes == ["595.276 x 841.89", "841.89 x 595.276", "841.89 x 595.276", "841.89 x 595.276"]
          or [re.sub(r"\.\d+", "", x) for x in sizes] == ["595 x 841", "841 x 595", "841 x 595", "841 x 595"]
          or [re.sub(r"\.\d+", "", x) for x in sizes] == ["595 x 842", "842 x 595", "842 x 595", "842 x 595"],
          "printed page sizes: %r (the cover upright, three sheets lying, all A4)" % sizes)
    decoded = barcodes_by_thirds(printed, os.path.join(s.root, "setup-pages"), ["-r", "150", "-f", "2"])
    want = sorted(numbers + [REGON_CODE] * 9 + [PWZ_CODE] * 9)
    check(sorted(decoded) == want, "barcodes read at 150 dpi: %d of %d (%r)" % (
        len([d for d in decoded if d in want]), len(want), sorted(decoded)))


def road_captions(s, p):
    """Every window met on the roads carried exactly the caption it should, as the window
    manager shows it (task bar, title bar)."""
    wrong = {w: sorted(c) for w, c in CAPTIONS_SEEN.items() if c != {w}}
    check(CAPTIONS_SEEN, "no window was met")
    check(not wrong, "captions shown by the window manager differ: " +
          "; ".join("%r shown as %r" % (w, c) for w, c in wrong.items()))


ROADS = [
    ("first start", road_first_start),
    ("new provider", road_new_provider),
    ("provider editor: Tab out of the text blocks", road_provider_blocks_tab),
    ("pool editor tab order", road_pool_tab_order),
    ("pool from a typed range", road_pool_typed),
    ("pool from an XML file", road_pool_xml),
    ("Wydruk, Cancel in the question", road_print_cancel),
    ("Eksport do pdf after a pause, OK", road_pdf_export),
    ("short export ends under a click at Przerwij", road_export_ends_under_a_click),
    ("print question in front, Enter", road_print_question_in_front),
    ("a held Enter does not answer the print question", road_held_key),
    ("page setup OK on the cover, full-size sheets", road_page_setup_unchanged),
    ("window captions", road_captions),
]

SCREENSHOTS = None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "acceptance-artifacts"))
    parser.add_argument("--only", nargs="*")
    # Where to keep the screenshots for the documentation (file question, a Polish message
    # box, the pool editor with the focus on "Generuj", the provider editor with the focus
    # moved by Tab out of the provider block).
    parser.add_argument("--screenshots")
    # For the suite's own development: after the roads, keep everything running and write
    # the environment to reach it into this file; ends on SIGTERM.
    parser.add_argument("--hold")
    args = parser.parse_args()

    shutil.rmtree(args.artifacts, ignore_errors=True)
    global SCREENSHOTS
    SCREENSHOTS = args.screenshots and os.path.abspath(args.screenshots)
    global SESSION
    s = SESSION = Session(os.path.abspath(args.build_dir), os.path.abspath(args.artifacts))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(2))
    # The suite ends itself, and everything it started, well before the test's time limit.
    def out_of_time(*_):
        raise OutOfTime()
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(SUITE_LIMIT)
    results = []
    started = time.time()
    try:
        s.install()
        s.start_desktop()
        s.start_program()
        p = Program(s)
        roads = [(n, r) for n, r in ROADS if not args.only or n in args.only]
        for index, (name, road) in enumerate(roads):
            t0 = time.time()
            del EXPECTED[:]
            ROAD[0] = name
            try:
                road(s, p)
                if EXPECTED:
                    fail("; ".join(EXPECTED))
                results.append((name, True, ""))
                print("PASS  %-40s %5.1f s" % (name, time.time() - t0), flush=True)
            except Exception as e:
                shot = s.screenshot(re.sub(r"\W+", "-", name))
                detail = str(e) if isinstance(e, RoadFailure) else traceback.format_exc()
                if EXPECTED and not str(e).startswith(EXPECTED[0]):
                    detail = "; ".join(EXPECTED + [detail])
                if s.program.poll() is not None:
                    detail += " (the program ended with exit code %d)" % s.program.returncode
                results.append((name, False, detail))
                print("FAIL  %-40s %5.1f s\n      %s\n      screenshot: %s" % (name, time.time() - t0, detail, shot),
                      flush=True)
                if index + 1 < len(roads):
                    s.restart_program()
        if args.hold:
            with open(args.hold, "w") as f:
                f.write("export DISPLAY=%s DBUS_SESSION_BUS_ADDRESS='%s' XDG_RUNTIME_DIR=%s HOME=%s MPID=%d PROG=%s\n" % (
                    s.display, s.env["DBUS_SESSION_BUS_ADDRESS"], s.env["XDG_RUNTIME_DIR"], s.env["HOME"],
                    s.program.pid, s.program_dir))
            signal.pause()
    except OutOfTime:
        print("the suite ran out of its time (%d s); screenshot: %s" % (SUITE_LIMIT, s.screenshot("out-of-time")))
        results.append(("time", False, ""))
    except Exception:
        traceback.print_exc()
        if s.display:
            print("screenshot: " + s.screenshot("setup"))
        results.append(("setup", False, ""))
    finally:
        failed = [r for r in results if not r[1]]
        if failed:
            os.makedirs(s.artifacts, exist_ok=True)
            if os.path.exists(os.path.join(s.root, "program.log")):
                shutil.copy(os.path.join(s.root, "program.log"), s.artifacts)
            print("artefacts (screenshots, program output): " + s.artifacts)
        s.close()
    print("%d of %d roads passed in %.0f s" % (len(results) - len(failed), len(results), time.time() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
