"""Generated projects for the installation tests: components with nested files, packed by kypack."""
import os
import random
import shutil
import sys
from pathlib import Path

from kyproject import Project
from winehost import ROOT

sys.path.insert(0, str(ROOT / "tests" / "plugin"))
from scripted_log import read_log  # noqa: E402

LANGUAGES = """<languages>
\t<language id="enu" lngid="ENU" name="English" installname="Install Test">
\t\t<param name="Strings.4" value="There is not enough free disk space to install %AppName%."/>
\t\t<param name="Strings.11" value="Cannot install the file &#x22;%s&#x22;."/>
\t\t<param name="Strings.19" value="The setup file &#x22;%s&#x22; is missing."/>
\t\t<param name="Strings.20" value="Cannot count the shared file &#x22;%s&#x22;."/>
\t\t<param name="Strings.23" value="Skipping"/>
\t\t<param name="Strings.24" value="Copying"/>
\t</language>
</languages>
"""

# A fixed modification time (even seconds: cabinets keep times to two seconds).
MTIME = 1589710830  # 2020-05-17 10:20:30 UTC


def write_tree(root, files):
    """files: {relative path with "/": bytes}; every file gets MTIME."""
    for rel, data in files.items():
        path = Path(root) / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        os.utime(path, (MTIME, MTIME))


def random_files(seed, count, folders, low=200, high=40000):
    """count files spread over the folders, with incompressible contents of random sizes."""
    rnd = random.Random(seed)
    out = {}
    for i in range(count):
        folder = folders[i % len(folders)]
        name = f"{folder}/file{i:03d}.{rnd.choice(['txt', 'bin', 'dat'])}".lstrip("/")
        out[name] = rnd.randbytes(rnd.randint(low, high))
    return out


class InstallProject:
    """A project folder with components (files under files/<id>/) and a main package "setup"."""

    def __init__(self, tmp, app_id, install_path, variables=None):
        self.tmp = Path(tmp)
        self.src = self.tmp / "src"
        self.src.mkdir(parents=True)
        (self.src / "languages.xml").write_text(LANGUAGES, encoding="cp1252")
        self.app_id = app_id
        self.install_path = install_path
        self.variables = {"AppID": app_id, "AppName": "Install Test", "InstallPath": install_path,
                          **(variables or {})}
        self.packages = ["setup"]
        self.components = []  # XML texts
        self.files = {}       # component id -> {rel: bytes}
        self.extra_xml = ""
        self.project = None

    def component(self, cid, files, items, package="setup", dst="", size=0):
        """items: XML text of the <file> items."""
        if package not in self.packages:
            self.packages.append(package)
        write_tree(self.src / "files" / cid, files)
        self.files[cid] = files
        dst_attr = f' dst="{dst}"' if dst else ""
        self.components.append(f'<component id="{cid}" package="{package}"{dst_attr} size="{size}">'
                               f"<files>{items}</files></component>")

    def write(self):
        variables = "".join(f'<var name="{k}" value="{v}"/>' for k, v in self.variables.items())
        packages = "".join(f'<package filename="{p}"' + (' main="1"' if p == "setup" else f' id="{p}"') + "/>"
                           for p in self.packages)
        xml = (f'<kyproject version="1.0"><variables>{variables}</variables><packages>{packages}</packages>'
               f'<components>{"".join(self.components)}</components>{self.extra_xml}</kyproject>')
        (self.src / "project.xml").write_text(xml, encoding="cp1252")
        self.project = Project(self.tmp / "proj", source=self.src)
        return self.project

    def build(self, *options):
        if self.project is None:
            self.write()
        out = self.tmp / "out"
        if out.exists():
            shutil.rmtree(out)
        return self.project.build(out, *options)


def deploy(prefix, out, log):
    """The packed setup in C:\\pkg (alone), C:\\test ready and the scripted plug-in's log gone."""
    pkg = prefix.drive_c / "pkg"
    shutil.rmtree(pkg, ignore_errors=True)
    for f in Path(out).iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)
    (prefix.drive_c / "test").mkdir(exist_ok=True)
    prefix.host(log).unlink(missing_ok=True)


def log_of(prefix, log):
    """What the scripted plug-in logged, or nothing when it wrote no log."""
    path = prefix.host(log)
    return read_log(path) if path.exists() else []
