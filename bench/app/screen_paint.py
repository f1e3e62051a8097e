#!/usr/bin/env python3
"""The program beside Debian's chromium and PHP's own development server, as a user
sees them: a key or a click sent through the X server's test extension (XTest), then
the screen read (XGetImage) until the new page's colour shows there.

    screen_paint.py BIN_DIR [FIGURE ...] [--pairs N]

FIGURE is one of link, form, parts, f9, rows, start (all when none is named). Each
figure is taken in pairs, the program's turn then chromium's, and printed as the two
medians with their ranges and the ratio. BIN_DIR holds the built program (ZeltoPHP).

Runs on a display of its own (Xvfb and openbox, as the end-to-end tests do). Needs
Xvfb, openbox, xdotool, php and chromium. Standard library only (ctypes for Xlib)."""
import ctypes
import ctypes.util
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

# The free port and the wait for a listener, as the chromium benchmark beside it has them.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from php_server_in_chromium import free_port, wait_for_port as wait_port  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SITE = os.path.join(HERE, "site")
ROOT = os.path.dirname(os.path.dirname(HERE))
RED, GREEN = (0xC0, 0x30, 0x30), (0x30, 0xA0, 0x40)
INFO_PURPLE = (0x99, 0x99, 0xCC)  # the engine's information page's headings
PROGRAM_X, CHROMIUM_X, WIDTH, HEIGHT = 0, 700, 680, 640


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """One connection to the display: pixels read, keys and clicks sent."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")
        self.root = self.x.XDefaultRootWindow(self.display)

    def raw(self, left, top, width, height):
        """The rectangle as the server gives it: 4 bytes a pixel (blue, green, red, unused),
        row by row, without padding; empty when it could not be read."""
        image = self.x.XGetImage(self.display, self.root, left, top, width, height, 0xFFFFFFFF, 2)
        if not image:
            return b""
        im = image.contents
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        self.x.XDestroyImage(image)
        return data

    def pixels(self, left, top, width, height):
        """The colours of a rectangle, row by row, as (r, g, b)."""
        data = self.raw(left, top, width, height)
        return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]

    def pixel(self, x, y):
        got = self.pixels(x, y, 1, 1)
        return got[0] if got else None

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x.XSync(self.display, 0)

    def click(self):
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x.XFlush(self.display)

    def key(self, name):
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XFlush(self.display)


def screenshot(name):
    shot = os.path.join(tempfile.gettempdir(), f"screen-paint-{name}.png")
    subprocess.run(["import", "-window", "root", shot], capture_output=True)
    return shot


def near(colour, wanted, tolerance=8):
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def wait_colour(screen, x, y, wanted, limit=60.0):
    """Polls one pixel until it shows the colour; the moment it did (perf_counter)."""
    end = time.perf_counter() + limit
    while time.perf_counter() < end:
        if near(screen.pixel(x, y), wanted):
            return time.perf_counter()
        time.sleep(0.0003)
    raise RuntimeError(f"the colour {wanted} never showed at {x},{y} (see {screenshot('pixel')})")


def find_colour(screen, left, width, wanted, limit=30.0, step=8):
    """Waits until the colour covers part of the band [left, left + width) of the
    screen; a point of it near its top right."""
    end = time.perf_counter() + limit
    while time.perf_counter() < end:
        pixels = screen.pixels(left, 0, width, HEIGHT + 100)
        hits = [(i % width, i // width) for i, p in enumerate(pixels)
                if (i % width) % step == 0 and (i // width) % step == 0 and near(p, wanted)]
        if len(hits) > 20:
            # Near the top right of where it lies: the page's top, clear of its text at the
            # left and of the running window the program puts up over its middle.
            xs, ys = sorted(h[0] for h in hits), sorted(h[1] for h in hits)
            return left + xs[len(xs) * 9 // 10], ys[len(ys) // 10]
        time.sleep(0.02)
    raise RuntimeError(f"the colour {wanted} never covered the screen from x={left} (see {screenshot('cover')})")


def wait_any_colour(screen, left, wanted, limit=60.0):
    """Polls the band of a window until any pixel shows exactly the colour."""
    pattern = bytes((wanted[2], wanted[1], wanted[0]))
    end = time.perf_counter() + limit
    while time.perf_counter() < end:
        data = screen.raw(left, 0, WIDTH, HEIGHT)
        at = data.find(pattern)
        while at >= 0 and at % 4:
            at = data.find(pattern, at + 1)
        if at >= 0:
            return time.perf_counter()
        time.sleep(0.001)
    raise RuntimeError(f"the colour {wanted} never showed from x={left} (see {screenshot('any')})")




def window_of(pid, name="", limit=60.0, by_class=None):
    """The first visible window of the process (xdotool), or of the class, waited for."""
    end = time.perf_counter() + limit
    which = ["--class", by_class] if by_class else ["--pid", str(pid), "--name", name]
    while time.perf_counter() < end:
        got = subprocess.run(["xdotool", "search", "--onlyvisible", *which],
                             capture_output=True, text=True).stdout.split()
        if got:
            return got[-1]
        time.sleep(0.01)
    raise RuntimeError(f"no window of process {pid}")


def activate(window):
    """Gives the window the focus, as the window manager does when the user clicks it."""
    for command in ("windowactivate", "windowfocus"):
        try:
            subprocess.run(["xdotool", command, "--sync", window], capture_output=True, timeout=3)
        except subprocess.TimeoutExpired:
            pass


class Program:
    """The program, started in a folder of its own with the lists, on a file."""

    def __init__(self, bin_dir, work, file_name):
        self.folder = tempfile.mkdtemp(dir=work)
        for name in os.listdir(os.path.join(ROOT, "data")):
            if name.endswith(".lst"):
                shutil.copy(os.path.join(ROOT, "data", name), self.folder)
        self.started = time.perf_counter()
        self.process = subprocess.Popen([os.path.join(bin_dir, "ZeltoPHP"), file_name], cwd=self.folder,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = window_of(self.process.pid, "^Zelto PHP 2\\.0$")

    def close(self):
        self.process.kill()
        self.process.wait()


class Chromium:
    """Debian's chromium showing one address, a window of its own (no tabs or bar)."""

    def __init__(self, profile, address, x=CHROMIUM_X):
        flags = ["--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--password-store=basic", "--disable-quic",
                 f"--user-data-dir={profile}", f"--window-position={x},0", f"--window-size={WIDTH},{HEIGHT}",
                 f"--app={address}"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.started = time.perf_counter()
        self.process = subprocess.Popen(["/usr/bin/chromium", *flags], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = window_of(self.process.pid, by_class="chromium")

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def click_pairs(screen, sides, pairs):
    """sides: [(name, left of its window, its window)], each already showing the red page. Clicks the
    page and waits for the other colour, turn about; the times in ms for each side."""
    points = {name: find_colour(screen, left, WIDTH, RED) for name, left, _ in sides}
    times = {name: [] for name, _, _ in sides}
    colour = {name: RED for name, _, _ in sides}
    for _ in range(pairs + 1):  # the first of each is the warm-up
        for name, _, window in sides:
            x, y = points[name]
            activate(window)  # a click in the window the user works in, not one that gives it the focus
            screen.move(x, y)
            time.sleep(0.3)
            wanted = GREEN if colour[name] == RED else RED
            start = time.perf_counter()
            screen.click()
            times[name].append((wait_colour(screen, x, y, wanted) - start) * 1000)
            colour[name] = wanted
            time.sleep(0.4)
    return {name: t[1:] for name, t in times.items()}


def key_pairs(screen, sides, key, pairs, first_colour, limit=60.0):
    """sides: [(name, left, window, key)], each showing the first colour; the key sent to
    each window turn about, the time until the page's other colour shows."""
    points = {s[0]: find_colour(screen, s[1], WIDTH, first_colour) for s in sides}
    times = {s[0]: [] for s in sides}
    colour = {s[0]: first_colour for s in sides}
    for _ in range(pairs + 1):
        for name, _, window, side_key in sides:
            x, y = points[name]
            activate(window)
            screen.move(x, y)
            time.sleep(0.4)
            wanted = GREEN if colour[name] == RED else RED
            start = time.perf_counter()
            screen.key(side_key)
            times[name].append((wait_colour(screen, x, y, wanted, limit) - start) * 1000)
            colour[name] = wanted
            time.sleep(0.5)
    return {name: t[1:] for name, t in times.items()}


def counted_colour_script(counter, body_after=""):
    """A script (without its opening tag) whose page is red, then green, then red... as
    a file counts its runs."""
    return (f"$n = (int) @file_get_contents('{counter}') + 1; file_put_contents('{counter}', $n);\n"
            f"echo \"<!DOCTYPE html><body style='margin:0;background:\", $n % 2 ? '#c03030' : '#30a040', \"'>"
            f"<div style='height:100vh;color:#fff'>page \", $n, \"</div>\";\n{body_after}")


ROWS = ("for ($i = 0; $i < 136000; $i++) echo 'Row ', str_pad($i, 6, '0', STR_PAD_LEFT), "
        "': some output text of a script to fill the row to its width<br>', \"\\n\";\n")


def report(figure, ours, theirs, peer):
    mo, mt = statistics.median(ours), statistics.median(theirs)
    print(f"{figure:<34} program {mo:7.1f} ms [{min(ours):.0f}-{max(ours):.0f}]   "
          f"{peer} {mt:7.1f} ms [{min(theirs):.0f}-{max(theirs):.0f}]   ratio {mo / mt:.2f}", flush=True)
    print(f"    program: {' '.join(f'{t:.0f}' for t in ours)}", flush=True)
    print(f"    peer:    {' '.join(f'{t:.0f}' for t in theirs)}", flush=True)


def run_figure(figure, screen, bin_dir, work, php_port, work_port, pairs):
    served = f"http://127.0.0.1:{php_port}"
    profile = os.path.join(work, "chromium-profile")
    if figure in ("link", "form", "parts"):
        page = {"link": "screen_link.php", "form": "screen_form.php", "parts": "screen_parts.php"}[figure]
        program = Program(bin_dir, work, os.path.join(SITE, page))
        browser = Chromium(profile, f"{served}/{page}")
        try:
            times = click_pairs(screen, [("program", PROGRAM_X, program.window),
                                          ("chromium", CHROMIUM_X, browser.window)], pairs)
        finally:
            program.close()
            browser.close()
        names = {"link": "link click to the page painted", "form": "POST form round trip",
                 "parts": "page of 20 parts, not cached"}
        report(names[figure], times["program"], times["chromium"], "chromium + php -S")
    elif figure in ("f9", "rows"):
        counter = os.path.join(work, f"{figure}-counter")
        with open(os.path.join(work, f"{figure}.php"), "w") as f:  # the program's: without the tag
            f.write(counted_colour_script(counter, ROWS if figure == "rows" else ""))
        site = os.path.join(work, "site")
        os.makedirs(site, exist_ok=True)
        with open(os.path.join(site, f"{figure}.php"), "w") as f:
            f.write("<?php\n" + counted_colour_script(counter + "-php", ROWS if figure == "rows" else ""))
        program = Program(bin_dir, work, os.path.join(work, f"{figure}.php"))
        browser = Chromium(profile, f"http://127.0.0.1:{work_port}/{figure}.php")
        try:
            # The opened file shows as text; the first F9 runs it as code, and so makes the page red.
            find_colour(screen, PROGRAM_X, WIDTH, (255, 255, 255))
            activate(program.window)
            screen.key("F9")
            times = key_pairs(screen, [("program", PROGRAM_X, program.window, "F9"),
                                       ("chromium", CHROMIUM_X, browser.window, "F5")], "F9", pairs,
                              RED if figure == "f9" else RED, limit=120)
        finally:
            program.close()
            browser.close()
        names = {"f9": "F9 to an echo page painted (F5)", "rows": "10 MB page by F9: top painted (F5)"}
        report(names[figure], times["program"], times["chromium"], "chromium F5 + php -S")
    elif figure == "start":
        ours_window, ours_page, theirs_window, theirs_page = [], [], [], []
        Chromium(profile, f"{served}/screen_info.php").close()  # the profile made once, as a user's is
        for turn in range(pairs + 1):
            program = Program(bin_dir, work, "")
            shown = time.perf_counter()
            painted = wait_any_colour(screen, PROGRAM_X, INFO_PURPLE)
            program.close()
            time.sleep(0.5)
            browser = Chromium(profile, f"{served}/screen_info.php", x=PROGRAM_X)
            browser_shown = time.perf_counter()
            browser_painted = wait_any_colour(screen, PROGRAM_X, INFO_PURPLE)
            browser.close()
            time.sleep(0.5)
            if turn:
                ours_window.append((shown - program.started) * 1000)
                ours_page.append((painted - program.started) * 1000)
                theirs_window.append((browser_shown - browser.started) * 1000)
                theirs_page.append((browser_painted - browser.started) * 1000)
        report("cold start: window shown", ours_window, theirs_window, "chromium")
        report("cold start: start-up page painted", ours_page, theirs_page, "chromium")


def main():
    args = sys.argv[1:]
    pairs = 10
    if "--pairs" in args:
        i = args.index("--pairs")
        pairs = int(args[i + 1])
        del args[i:i + 2]
    bin_dir, figures = os.path.abspath(args[0]), args[1:] or ["link", "form", "parts", "f9", "rows", "start"]
    work = tempfile.mkdtemp(prefix="screen-paint-")
    display_file = os.path.join(work, "display")
    with open(display_file, "w") as f:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(f.fileno()), "-screen", "0", "1400x800x24",
                                 "-nolisten", "tcp"], pass_fds=(f.fileno(),), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    helpers = [xvfb]
    try:
        for _ in range(100):
            if os.path.getsize(display_file):
                break
            time.sleep(0.05)
        os.environ["DISPLAY"] = ":" + open(display_file).read().strip()
        os.environ["QT_QPA_PLATFORM"] = "xcb"
        if os.geteuid() == 0:
            os.environ["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        time.sleep(0.5)
        helpers.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        php_port = free_port()
        helpers.append(subprocess.Popen(["php", "-S", f"127.0.0.1:{php_port}", "-t", SITE],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.makedirs(os.path.join(work, "site"), exist_ok=True)
        work_port = free_port()
        helpers.append(subprocess.Popen(["php", "-S", f"127.0.0.1:{work_port}", "-t", os.path.join(work, "site")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_port(php_port)
        wait_port(work_port)
        time.sleep(1)
        screen = Screen()
        for figure in figures:
            try:
                run_figure(figure, screen, bin_dir, work, php_port, work_port, pairs)
            except RuntimeError as error:
                print(f"{figure}: {error}", flush=True)
    finally:
        for helper in reversed(helpers):
            helper.kill()
            helper.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
