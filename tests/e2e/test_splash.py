"""The splash while the runtime prepares its package: seen on the X screen, centred, outlined by
its region file, gone when preparation has ended."""
import os
import re
import struct
import subprocess
import threading
import time
from pathlib import Path

import pytest

from kyproject import Project

SETUP = "C:\\pkg\\setup.exe"
SCREEN = (1024, 768)  # the harness's Xvfb screen; without a task bar it is the work area
DISPLAY_SECONDS = 2


def bitmap_pixels(data):
    """(width, height, rows of (r, g, b) top-down) of a 24-bit bottom-up Windows bitmap."""
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24 and height > 0
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        line = data[offset + (height - 1 - y) * stride:][:width * 3]
        rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, width * 3, 3)])
    return width, height, rows


class Screenshot:
    def __init__(self, display):
        out = subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "ppm:-"], check=True,
                             capture_output=True).stdout
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", out)
        assert m and m.group(3) == b"255", out[:20]
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.data = out[m.end():]
        self.raw = out

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def find(self, row):
        """The screen positions where the row of pixels starts."""
        line = bytes(c for p in row for c in p)
        return [(i // 3 % self.width, i // 3 // self.width) for i in
                (m.start() for m in re.finditer(re.escape(line), self.data)) if i % 3 == 0]

    def save(self, path):
        Path(path).write_bytes(self.raw)


def cross_region(width, height):
    """Region data: a cross, the corners (a quarter of each side) cut off."""
    qx, qy = width // 4, height // 4
    rects = [(qx, 0, width - qx, qy), (0, qy, width, height - qy), (qx, height - qy, width - qx, height)]
    return struct.pack("<8I", 32, 1, len(rects), 16 * len(rects), 0, 0, width, height) + b"".join(
        struct.pack("<4i", *r) for r in rects)


@pytest.mark.parametrize("outlined", [False, True], ids=["rectangular", "region-file"])
def test_splash_shows_while_the_package_is_prepared(prefix, tmp_path, outlined):
    project = Project(tmp_path / "hello")
    art = project.folder / "packages" / "setup"
    splash = (art / "splash.bmp").read_bytes()
    # display time and opacity after the bitmap
    (art / "splash.bmp").write_bytes(splash[:-8] + struct.pack("<ii", DISPLAY_SECONDS, 100))
    width, height, rows = bitmap_pixels(splash)
    if outlined:
        (art / "splash.rgn").write_bytes(cross_region(width, height))
    project.add_launch_condition("0", "Stop: prepared")
    out = project.build(tmp_path / "out")
    for f in out.iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)

    display = prefix.env["DISPLAY"]
    result, at_stop = {}, {}
    run = threading.Thread(target=lambda: result.update(
        r=prefix.run(SETUP, while_box=("Stop:", lambda box: at_stop.update(shot=Screenshot(display))))))
    run.start()
    sightings = []
    while run.is_alive() and "shot" not in at_stop:
        shot = Screenshot(display)
        if shot.find(rows[height // 2]):
            sightings.append(shot)
        time.sleep(0.05)
    run.join()
    assert result["r"].exit_code == -1
    assert [b.text for b in result["r"].boxes] == ["Stop: prepared"]
    assert sightings, "the splash never appeared"
    shot = sightings[len(sightings) // 2]
    if os.environ.get("KY_SPLASH_SHOT"):  # for a look at what the test saw
        shot.save(os.environ["KY_SPLASH_SHOT"] + ("-outlined" if outlined else "") + ".ppm")
    x0, y0 = (SCREEN[0] - width) // 2, (SCREEN[1] - height) // 2
    assert shot.find(rows[height // 2]) == [(x0, y0 + height // 2)], "centred on the screen"
    for y in range(height):
        for x in range(width):
            inside = not outlined or (width // 4 <= x < width - width // 4 or height // 4 <= y < height - height // 4)
            if inside:
                assert shot.pixel(x0 + x, y0 + y) == rows[y][x], (x, y)
            else:  # the desktop shows through the cut-off corners
                assert shot.pixel(x0 + x, y0 + y) != rows[y][x], (x, y)
    # When the launch conditions are checked, preparation is over and the splash has closed.
    assert not at_stop["shot"].find(rows[height // 2])


def test_silent_run_shows_no_window(prefix, tmp_path):
    """"/s": no splash and no pre-setup window, for the main package too (it is prepared before
    the silent mode variable is set). Nothing at all appears on the screen. A product of its own,
    stopped by a launch condition without a message once it is prepared."""
    project = Project(tmp_path / "hello")
    project.edit(r'value="KypackHello"', 'value="KySilentRun"')
    project.add_launch_condition("0", "")
    art = project.folder / "packages" / "setup"
    splash = (art / "splash.bmp").read_bytes()
    (art / "splash.bmp").write_bytes(splash[:-8] + struct.pack("<ii", DISPLAY_SECONDS, 100))
    out = project.build(tmp_path / "out")
    for f in out.iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)
    display = prefix.env["DISPLAY"]
    blank = Screenshot(display).data
    result = {}
    run = threading.Thread(target=lambda: result.update(r=prefix.run(SETUP, ["/s"])))
    run.start()
    changed = 0
    while run.is_alive():
        if Screenshot(display).data != blank:
            changed += 1
        time.sleep(0.05)
    run.join()
    assert result["r"].exit_code == -1
    assert result["r"].boxes == []
    assert changed == 0, "a window appeared during the silent run"
