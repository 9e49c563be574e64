"""Driving the wizard plug-in through the watcher (tests/win/wizard_driver.cpp).

A Driver sends one command at a time to the watcher's driver folder and reads the reply:
find the wizard's window (or one of its dialogs by caption), read its page, type into edits,
choose in lists, toggle tree check boxes, press buttons by their text and take screenshots
(written as PNG). check_page() finds blank pages and texts that do not fit their controls.
"""
import struct
import time
import zlib
from dataclasses import dataclass, field
from pathlib import Path

# Control identifiers of the wizard (docs/wizard.md).
BANNER_TITLE, BANNER_SUBTITLE, BANNER_PRODUCT = 1001, 1002, 1003
BOLD = {BANNER_TITLE}  # controls drawn in the bold font
PAGE_FIRST = 3000


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "r": "\r", "n": "\n", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


@dataclass
class Control:
    id: int
    cls: str
    visible: bool
    enabled: bool
    checked: int
    x: int
    y: int
    w: int
    h: int
    style: int
    fits: int
    fits_bold: int
    need: tuple
    text: str

    @property
    def label(self):
        return self.text.replace("&", "")

    def fits_text(self):
        """Whether the text fits the control in the font the wizard draws it in (-1: no text)."""
        return self.fits_bold if self.id in BOLD else self.fits


@dataclass
class Page:
    caption: str
    window: tuple
    controls: list = field(default_factory=list)
    items: list = field(default_factory=list)  # (tree id, level, state image, selected, text)
    options: list = field(default_factory=list)  # (list id, index, selected, text)

    def text(self, id):
        return next((c.text for c in self.controls if c.id == id), None)

    @property
    def title(self):
        return self.text(BANNER_TITLE)

    @property
    def subtitle(self):
        return self.text(BANNER_SUBTITLE)

    def control(self, id):
        return next(c for c in self.controls if c.id == id)

    def buttons(self):
        """Visible buttons: {label: enabled}."""
        return {c.label: c.enabled for c in self.controls if c.cls == "Button" and c.visible and c.text}

    def page_texts(self):
        return [c.text for c in self.controls if c.visible and c.id >= PAGE_FIRST and c.text]

    def tree(self):
        """{item text: state image} (1 off, 2 on, 3 partly on, 4 on and fixed)."""
        return {t[4]: t[2] for t in self.items}


class DriverError(AssertionError):
    pass


class Driver:
    def __init__(self, folder, proc, deadline, boxes=lambda: []):
        self.folder = Path(folder)
        self.proc = proc
        self.deadline = deadline
        self.shots = []
        self.boxes = boxes  # the message boxes the watcher answered so far

    def command(self, *args, timeout=20):
        reply = self.folder / "reply.txt"
        reply.unlink(missing_ok=True)
        tmp = self.folder / "cmd.tmp"
        tmp.write_text("\t".join(str(a) for a in args), encoding="cp1252")
        tmp.rename(self.folder / "cmd.txt")
        end = min(time.monotonic() + timeout, self.deadline)
        while not reply.exists():
            if time.monotonic() > end:
                raise DriverError(f"no reply to {args}")
            time.sleep(0.03)
        text = reply.read_text(encoding="cp1252")
        reply.unlink()
        return text

    def _ok(self, *args):
        r = self.command(*args)
        if not r.startswith("ok"):
            raise DriverError(f"{args}: {r.strip()}")
        return r

    def running(self):
        return self.proc.poll() is None

    def find(self, caption="", timeout=20):
        """Waits for the wizard's window (or the dialog with that caption) and targets it."""
        end = min(time.monotonic() + timeout, self.deadline)
        while True:
            r = self.command("find", caption)
            if r.startswith("ok"):
                return _unescape(r.rstrip("\n").split("\t", 1)[1])
            if time.monotonic() > end or not self.running():
                raise DriverError(f"no window {caption or 'of the wizard'}")
            time.sleep(0.1)

    def page(self):
        lines = self.command("page").splitlines()
        if lines and lines[0].startswith("error"):
            raise DriverError(lines[0])
        page = Page(caption="", window=(0, 0, 0, 0))
        for line in lines:
            parts = line.split("\t")
            kind = parts[0]
            if kind == "caption":
                page.caption = _unescape(parts[1])
            elif kind == "window":
                page.window = tuple(int(v) for v in parts[1:5])
            elif kind == "control":
                v = parts[1:]
                page.controls.append(Control(
                    id=int(v[0]), cls=v[1], visible=v[2] == "1", enabled=v[3] == "1", checked=int(v[4]),
                    x=int(v[5]), y=int(v[6]), w=int(v[7]), h=int(v[8]), style=int(v[9], 16), fits=int(v[10]),
                    fits_bold=int(v[11]), need=(int(v[12]), int(v[13]), int(v[14]), int(v[15])),
                    text=_unescape("\t".join(v[16:]))))
            elif kind == "item":
                page.items.append((int(parts[1]), int(parts[2]), int(parts[3]), parts[4] == "1", _unescape(parts[5])))
            elif kind == "option":
                page.options.append((int(parts[1]), int(parts[2]), parts[3] == "1", _unescape(parts[4])))
        return page

    def wait_page(self, title, timeout=20):
        """Waits until the targeted window shows the page with this title; returns it."""
        end = min(time.monotonic() + timeout, self.deadline)
        while True:
            try:
                page = self.page()
                if page.title == title:
                    time.sleep(0.15)  # let it paint
                    return self.page()
            except DriverError:
                page = None
            if time.monotonic() > end or not self.running():
                raise DriverError(f"page {title!r} not shown (last: {page.title if page else None!r})")
            time.sleep(0.05)

    def wait_for(self, predicate, what, timeout=20):
        end = min(time.monotonic() + timeout, self.deadline)
        while True:
            page = self.page()
            if predicate(page):
                return page
            if time.monotonic() > end or not self.running():
                raise DriverError(f"{what} not reached")
            time.sleep(0.05)

    def wait_box(self, count, timeout=20):
        """Waits until the watcher has answered `count` message boxes; returns them."""
        end = min(time.monotonic() + timeout, self.deadline)
        while len(self.boxes()) < count:
            if time.monotonic() > end or not self.running():
                raise DriverError(f"message box {count} not shown")
            time.sleep(0.05)
        return self.boxes()

    def type(self, label, text):
        self._ok("type", label, text)

    def select(self, label, text):
        self._ok("select", label, text)

    def click(self, text):
        self._ok("click", text)

    def tree(self, text):
        self._ok("tree", text)

    def key(self, vk):
        return self._ok("key", vk)

    def shot(self, path):
        """A screenshot of the targeted window as a PNG file; returns its pixels."""
        path = Path(path)
        bmp = path.with_suffix(".bmp")
        self._ok("shot", "Z:" + str(bmp).replace("/", "\\"))
        image = read_bmp(bmp)
        bmp.unlink()
        write_png(path, image)
        self.shots.append(path)
        return image


@dataclass
class Image:
    width: int
    height: int
    rows: list  # top-down rows of (r, g, b) tuples

    def colours(self, x, y, w, h):
        seen = set()
        for row in self.rows[max(0, y):max(0, y + h)]:
            seen.update(row[max(0, x):max(0, x + w)])
        return seen


def read_bmp(path):
    data = Path(path).read_bytes()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    assert bits == 24, bits
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        raw = data[start:start + width * 3]
        rows.append([(raw[i + 2], raw[i + 1], raw[i]) for i in range(0, width * 3, 3)])
    if height > 0:
        rows.reverse()
    return Image(width, abs(height), rows)


def write_png(path, image):
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in image.rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def check_page(page, image):
    """The faults a screenshot and the page's controls show: a blank window or control, and
    texts wider (or taller) than their controls. Returns a list of descriptions."""
    problems = []
    if len(image.colours(0, 0, image.width, image.height)) < 4:
        problems.append("the window is blank")
    for c in page.controls:
        if not c.visible or not c.text:
            continue
        if c.fits_text() == 0:
            problems.append(f"text cut off in control {c.id} ({c.cls}, {c.w}x{c.h}, needs {c.need}): {c.text!r}")
        if c.cls in ("Static", "Button") and c.fits_text() == 1 and c.text.strip() and c.w > 0 and c.h > 0:
            if len(image.colours(c.x, c.y, c.w, c.h)) < 2:
                problems.append(f"control {c.id} shows nothing: {c.text!r}")
    return problems
