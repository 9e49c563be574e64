"""Building test setups with kypack from a project folder (by default a copy of examples/hello)."""
import re
import shutil
import subprocess
from pathlib import Path

from winehost import BUILD, ROOT, WIN32_BIN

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
        element = f'<var name="{name}" value="{value}"{extra}/>'.replace("\\", "\\\\")  # taken literally
        self.edit(r"<variables>", "<variables>\n\t\t" + element)

    def add_launch_condition(self, condition, msg):
        self.edit(r"</kyproject>", f'\t<launchconditions>\n\t\t<launchcondition condition="{condition}" '
                                   f'msg="{msg}"/>\n\t</launchconditions>\n</kyproject>')

    def add_scripted_plugin(self, plugin_id, config, package="setup", pluginfo=None):
        """A copy of the scripted test plug-in named plugin_id in the package, configured by the
        XML text `config` (the content of its customconfig element)."""
        folder = self.folder / "plugins" / plugin_id
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy2(WIN32_BIN / "kyscripted.dll", folder / f"{plugin_id}.dll")
        if pluginfo:
            (folder / f"{plugin_id}.pluginfo").write_text(pluginfo)
        self._add_plugin_element(f'<plugin id="{plugin_id}"><customconfig>{config}</customconfig></plugin>', package)

    def add_wizard(self, files=None, package="setup"):
        """The wizard plug-in (plugins/wizard) in the package, with extra files beside it
        ({name: bytes})."""
        folder = self.folder / "plugins" / "wizard"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy2(WIN32_BIN / "wizard.dll", folder / "wizard.dll")
        for name, content in (files or {}).items():
            (folder / name).write_bytes(content)
        self._add_plugin_element('<plugin id="wizard"/>', package)

    def add_languages(self, xml):
        """Language tables (language elements) appended to languages.xml."""
        path = self.folder / "languages.xml"
        text = path.read_text(encoding="cp1252")
        path.write_text(text.replace("</languages>", xml + "\n</languages>"), encoding="cp1252")

    def _add_plugin_element(self, element, package):
        text = self.project_xml.read_text(encoding="cp1252")
        # the package element, with or without a plugins list yet
        m = re.search(rf'<package filename="{package}"[^>]*?(/?)>', text)
        assert m, f"no package {package}"
        if m.group(1):  # <package .../>
            start, end = m.span()
            text = text[:start] + m.group(0)[:-2] + f"><plugins>{element}</plugins></package>" + text[end:]
        else:
            close = text.index("</package>", m.end())
            body = text[m.end():close]
            if "</plugins>" in body:  # appended: plug-ins load in list order
                at = m.end() + body.index("</plugins>")
                text = text[:at] + element + text[at:]
            else:
                text = text[:m.end()] + f"<plugins>{element}</plugins>" + text[m.end():]
        self.project_xml.write_text(text, encoding="cp1252")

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
