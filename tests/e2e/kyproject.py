"""Building test setups with kypack from a project folder (by default a copy of examples/hello)."""
import re
import shutil
import subprocess
from pathlib import Path

from winehost import BUILD, ROOT

KYPACK = BUILD / "native" / "bin" / "kypack"
HELLO = ROOT / "examples" / "hello"


class Project:
    """A project folder in a scratch place, editable before it is built."""

    def __init__(self, folder, source=HELLO):
        self.folder = Path(folder)
        shutil.copytree(source, self.folder)

    @property
    def project_xml(self):
        return self.folder / "project.xml"

    def edit(self, pattern, replacement, count=1):
        """Replaces text in project.xml (a regular expression); fails when it is not found."""
        text = self.project_xml.read_text(encoding="cp1252")
        new, n = re.subn(pattern, replacement, text, count=count)
        assert n, f"{pattern!r} not in project.xml"
        self.project_xml.write_text(new, encoding="cp1252")

    def add_variable(self, name, value, extra=""):
        self.edit(r"<variables>", f'<variables>\n\t\t<var name="{name}" value="{value}"{extra}/>')

    def add_launch_condition(self, condition, msg):
        self.edit(r"</kyproject>", f'\t<launchconditions>\n\t\t<launchcondition condition="{condition}" '
                                   f'msg="{msg}"/>\n\t</launchconditions>\n</kyproject>')

    def build(self, out, *options):
        out = Path(out)
        subprocess.run([str(KYPACK), "build", str(self.folder), "-o", str(out), *options], check=True,
                       capture_output=True, text=True)
        return out


def kypack(*args):
    return subprocess.run([str(KYPACK), *map(str, args)], check=True, capture_output=True, text=True).stdout


def cabinet(entries):
    """A plain (uncompressed, one folder) Microsoft cabinet of (name, bytes) entries, with the
    names stored exactly as given; for packages that kypack would never write."""
    import struct
    names = [name.encode("cp1252") + b"\0" for name, _ in entries]
    data = b"".join(content for _, content in entries)
    files_offset = 36 + 8
    files = b""
    offset = 0
    for (name, content), raw in zip(entries, names):
        files += struct.pack("<IIHHHH", len(content), offset, 0, 0x5A21, 0, 0x20) + raw
        offset += len(content)
    blocks = [data[i:i + 32768] for i in range(0, len(data), 32768)] or [b""]
    data_offset = files_offset + len(files)
    cfdata = b"".join(struct.pack("<IHH", 0, len(b), len(b)) + b for b in blocks)
    size = data_offset + len(cfdata)
    header = struct.pack("<4sIIIIIBBHHHHH", b"MSCF", 0, size, 0, files_offset, 0, 3, 1, 1, len(entries), 0, 0, 0)
    folder = struct.pack("<IHH", data_offset, len(blocks), 0)
    return header + folder + files + cfdata


def raw_package(runtime, entries, presetup_size=None, flags=0):
    """runtime + cabinet + the 34-byte trailer, as the runtime expects a setup file."""
    import struct
    cab = cabinet(entries)
    size = len(runtime) + len(cab) + 34
    presetup = sum(len(c) for _, c in entries) if presetup_size is None else presetup_size
    marker = "kypend".upper().encode()
    return runtime + cab + struct.pack("<IIiqq", len(runtime), size, flags, presetup, 0) + marker
