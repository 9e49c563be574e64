"""The examples of docs/project.md, packed together as one project and installed: what the
reference says each item does is what the runtime does."""
import re
import subprocess
from pathlib import Path

import pytest

import snapshot
from kyproject import Project
from winehost import ROOT

DOC = ROOT / "docs" / "project.md"
APP = "C:\\Doc Example"
SETUP = "C:\\pkg\\setup.exe"
LANGUAGES = """<languages>
\t<language id="enu" lngid="ENU" name="English" installname="Doc Example"/>
</languages>
"""


def examples():
    """{name: xml} of every "Example (name):" block of the reference."""
    text = DOC.read_text(encoding="cp1252")
    found = re.findall(r"Example \(([^)]+)\):\s*```xml\n(.*?)```", text, re.S)
    return {name: xml for name, xml in found}


def inner(xml, element):
    m = re.search(rf"<{element}>(.*)</{element}>", xml, re.S)
    return m.group(1) if m else ""


def project_from_examples(folder):
    ex = examples()
    assert set(ex) == {"files", "registry", "INI", "shortcuts", "environment", "programs", "features",
                       "install types", "launch conditions", "events"}, sorted(ex)
    sections = {e: "" for e in ("variables", "components", "features", "installtypes", "launchconditions", "events")}
    for xml in ex.values():
        root = re.match(r"\s*<(\w+)>", xml).group(1)  # each example is one element of the document
        sections[root] += inner(xml, root)
    variables = (f'<var name="AppID" value="KyDocExample"/><var name="AppName" value="Doc Example"/>'
                 f'<var name="InstallPath" value="{APP}"/><var name="Uninstall" value="1"/>' + sections["variables"])
    body = "".join(f"<{e}>{sections[e]}</{e}>" for e in ("components", "features", "installtypes",
                                                          "launchconditions", "events"))
    src = Path(folder)
    (src / "files" / "app" / "tools" / "sub").mkdir(parents=True)
    (src / "files" / "app" / "readme.txt").write_bytes(b"Read me.\r\n")
    (src / "files" / "app" / "tools" / "tool.dat").write_bytes(b"tool")
    (src / "files" / "app" / "tools" / "sub" / "deep.dat").write_bytes(b"deep")
    (src / "languages.xml").write_text(LANGUAGES, encoding="cp1252")
    (src / "project.xml").write_text(
        f'<kyproject version="1.0"><variables>{variables}</variables>'
        f'<packages><package filename="setup" main="1"/></packages>{body}</kyproject>', encoding="cp1252")


def export(prefix, key):
    out = prefix.scratch / "doc.reg"
    subprocess.run(["wine", "reg", "export", key, snapshot._winpath(out), "/y"], env=prefix.env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if not out.exists():
        return {}
    raw = out.read_bytes()
    out.unlink()
    return snapshot._parse_reg(raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("latin-1"))


def test_the_examples_of_the_reference_install_as_it_says(prefix, tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    project_from_examples(src)
    out = Project(tmp_path / "proj", source=src).build(tmp_path / "out")
    for f in out.iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)
    subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Doc Example\\Settings", "/v", "Keep", "/d", "old", "/f"],
                   env=prefix.env, check=True, capture_output=True)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    app = prefix.host(APP)
    # files: the file, the wildcard tree, the empty folder
    assert (app / "readme.txt").read_bytes() == b"Read me.\r\n"
    assert (app / "tools" / "tool.dat").read_bytes() == b"tool"
    assert (app / "tools" / "sub" / "deep.dat").read_bytes() == b"deep"
    assert (app / "data").is_dir() and not any((app / "data").iterdir())
    # registry values
    values = export(prefix, "HKEY_CURRENT_USER\\Software\\Doc Example")["HKEY_CURRENT_USER\\Software\\Doc Example\\Settings"]
    assert values["Path"] == '"C:\\\\Doc Example"'
    assert values["Count"] == "dword:0000002a"
    assert values["Magic"] == "hex:0a,1b,ff"
    assert values["Lines"] == "hex(7):" + ",".join(f"{b:02x}" for b in "one\0two\0\0".encode("utf-16-le"))
    assert values[""] == '"defaults"'
    assert values["Keep"] == '"old"'
    assert values["Edition"] == '"Standard"'  # set by the event script
    # INI entries
    assert (app / "app.ini").read_bytes() == b"[Paths]\r\nData=C:\\Doc Example\\data\r\n\r\n[Options]\r\nMode=full\r\n\r\n"
    # the shortcut in the user's programs menu
    menu = prefix.drive_c / "users" / prefix.user / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs"
    assert (menu / "Doc Example" / "Read me.lnk").exists()
    # environment variables: the path list without its repeated and empty pieces
    env = export(prefix, "HKEY_CURRENT_USER\\Environment")["HKEY_CURRENT_USER\\Environment"]
    assert env["DOC_EXAMPLE_HOME"] == '"C:\\\\Doc Example"'
    assert env["DOC_EXAMPLE_PATH"] == '"C:\\\\Doc Example\\\\tools;C:\\\\Shared"'
    # the program after the installation
    assert (app / "done.txt").read_text().strip() == "installed"
    # features: the typical install type has both; the log lists them
    log = (app / "install.log").read_bytes().decode("cp1252")
    assert "[InstalledFeature]\r\nmain=\r\nextras=\r\n" in log
    arp = export(prefix, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KyDocExample")
    assert arp


def test_the_launch_condition_of_the_reference_stops_a_setup_on_another_system(prefix, tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    project_from_examples(src)
    text = (src / "project.xml").read_text(encoding="cp1252").replace(
        "%OSPlatform% = &#x22;NT&#x22;", "%OSPlatform% = &#x22;9X&#x22;")
    (src / "project.xml").write_text(text.replace("KyDocExample", "KyDocExample9x"), encoding="cp1252")
    out = Project(tmp_path / "proj", source=src).build(tmp_path / "out")
    for f in out.iterdir():
        prefix.install_file(f, "C:\\pkg9x\\" + f.name)
    r = prefix.run("C:\\pkg9x\\setup.exe", timeout=60)
    assert r.exit_code == -1
    assert [b.text for b in r.boxes] == ["Doc Example needs Windows NT, 2000 or XP."]
