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
