"""A product with a self-registering COM server and a font: installed, then removed through its
Add/Remove Programs entry. The server's registration and the font's value go with their files,
and the prefix is as it was before."""
import subprocess
from pathlib import Path

import pytest

import snapshot
from installproject import InstallProject
from lifecycle import wait_until_removed
from winehost import WIN32_BIN

SETUP = "C:\\pkg\\setup.exe"
APP = "C:\\Inst\\KyLifeServers"
KEY = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KyLifeServers"
# What the test server's registration writes: a value named like its file under this key.
COMTEST = r"HKEY_LOCAL_MACHINE\Software\KyComTest"
FONTS = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts"
HOST_FONT = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")


def font_named_kylife():
    # Wine registers the host's fonts already: the test font gets a family name of its own (of
    # the same length, so the font file stays sound).
    data = HOST_FONT.read_bytes()
    return data.replace(b"DejaVu", b"KyLife").replace("DejaVu".encode("utf-16-be"), "KyLife".encode("utf-16-be"))


def entry(prefix, name):
    out = subprocess.run(["wine", "reg", "query", KEY, "/v", name], env=prefix.env, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0].lower() == name.lower():
            return parts[2]
    return None


@pytest.mark.parametrize("switches", ["", " /s"], ids=["entry", "silent"])
def test_a_server_and_a_font_leave_no_registration_behind(prefix, tmp_path, switches):
    if not HOST_FONT.exists():
        pytest.skip("no DejaVu font on this machine")
    p = InstallProject(tmp_path, "KyLifeServers", APP, {"AppName": "Servers Test", "Uninstall": "1"})
    p.component("core", {"kycomsrv.dll": (WIN32_BIN / "kycomsrv.dll").read_bytes(), "plain.txt": b"plain"},
                '<file id="srv" src="kycomsrv.dll" dst="kycomsrv.dll" flags="reg_server"/>'
                '<file id="plain" src="plain.txt" dst="plain.txt"/>')
    p.component("fonts", {"KyLifeSans.ttf": font_named_kylife()},
                '<file id="font" src="KyLifeSans.ttf" dst="KyLifeSans.ttf" flags="reg_font"/>', dst="%Fonts%")
    p.write()
    p.project.add_scripted_plugin("wizard", "")
    for f in p.build().iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)
    before = snapshot.take(prefix)

    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    installed = snapshot.take(prefix)
    assert installed.registry.get(COMTEST, {}).get("kycomsrv.dll") == '"C:\\\\Inst\\\\KyLifeServers\\\\kycomsrv.dll"'
    assert installed.registry.get(FONTS, {}).get("KyLife Sans (TrueType)") == '"KyLifeSans.ttf"'
    assert prefix.host("C:\\windows\\Fonts\\KyLifeSans.ttf").exists()

    r = prefix.run(entry(prefix, "UninstallString") + switches, raw=True, timeout=120)

    assert r.exit_code == 0, r.boxes
    assert r.boxes == []
    wait_until_removed(prefix, APP)
    after = snapshot.take(prefix)
    assert "kycomsrv.dll" not in after.registry.get(COMTEST, {})
    assert "KyLife Sans (TrueType)" not in after.registry.get(FONTS, {})
    snapshot.assert_same(before, after)
