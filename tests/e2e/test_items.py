"""A product with every kind of item besides files: registry values, INI entries, a shortcut,
environment variables, programs at every moment, and its registration in Add/Remove
Programs; installed for real, and failed runs that leave the prefix as it was."""
import subprocess
import sys
from pathlib import Path

import pytest

import snapshot
from kyproject import Project
from winehost import ROOT, WIN32_BIN, wine_env

sys.path.insert(0, str(ROOT / "tests" / "plugin"))
from scripted_log import read_log  # noqa: E402

FIXTURE = Path(__file__).parent / "items"
SETUP = "C:\\pkg\\setup.exe"
WIZARD_LOG = "C:\\test\\wizard.log"
APP = "C:\\Program Files\\Items Test"
PRODUCT_KEY = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KyItemsTest"
LINK = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Items Test\\Read me.lnk"
USER_ENV = "HKEY_CURRENT_USER\\Environment"
SYSTEM_ENV = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\Environment"
# The wizard leaves out one sub-feature, so that its parent is only partly installed; after the
# installation it adds a record of its own to the install log and takes one out. At the start
# it reads what the runtime found of an earlier installation.
WIZARD = """
    <on event="EV_START"><getvar name="AppInstalled"/><getvar name="InstalledAppPath"/></on>
    <on event="EV_SHOWDIALOGS" p0="0"><setfeature id="off" state="0"/></on>
    <on event="EV_AFTERINSTALL">
      <send message="CM_ADDLOGRECORD"><str value="Wizard"/><str value="%AppName%=%AppVersion%"/></send>
      <send message="CM_DELETELOGRECORD"><str value="Strings"/><str value="AdminRights"/></send>
    </on>"""


def reg_add(prefix, key, value, data, kind="REG_SZ"):
    subprocess.run(["wine", "reg", "add", key, "/v", value, "/t", kind, "/d", data, "/f"], env=wine_env(prefix.path),
                   check=True, capture_output=True)


def reg_delete(prefix, key, value=None):
    args = ["wine", "reg", "delete", key] + (["/v", value] if value else []) + ["/f"]
    subprocess.run(args, env=wine_env(prefix.path), capture_output=True)


class Items:
    def __init__(self, prefix, tmp):
        self.prefix = prefix
        self.project = Project(tmp / "items", source=FIXTURE)
        self.project.add_scripted_plugin("wizard", f'<log file="{WIZARD_LOG}"/>{WIZARD}')
        out = self.project.build(tmp / "out")
        for f in (prefix.drive_c / "pkg").glob("*") if (prefix.drive_c / "pkg").exists() else []:
            f.unlink()
        for f in out.iterdir():
            prefix.install_file(f, "C:\\pkg\\" + f.name)
        self.setup_bytes = (out / "setup.exe").read_bytes()
        prefix.install_file(WIN32_BIN / "kyrunapp.exe", "C:\\test\\kyrunapp.exe")
        self.record = prefix.host("C:\\test\\rec.txt")
        self.record.unlink(missing_ok=True)
        prefix.host(WIZARD_LOG).unlink(missing_ok=True)

    def run(self, *args):
        return self.prefix.run(SETUP, list(args), timeout=120)

    def events(self):
        path = self.prefix.host(WIZARD_LOG)
        return [m for m in read_log(path) if m["name"] != "EV_FUNCTIONREGISTERED"] if path.exists() else []


def export(prefix, key):
    """Every key below `key` with its values in `reg export` form ({key: {name: data}})."""
    out = prefix.scratch / "export.reg"
    subprocess.run(["wine", "reg", "export", key, snapshot._winpath(out), "/y"], env=prefix.env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if not out.exists():
        return {}
    raw = out.read_bytes()
    out.unlink()
    return snapshot._parse_reg(raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("latin-1"))


def environment(prefix):
    """The variables of this product's tests in the user's and the system's store."""
    out = {}
    for root in (USER_ENV, SYSTEM_ENV):
        for name, data in export(prefix, root).get(root, {}).items():
            if name.upper().startswith("KYITEMS"):
                out[(root, name.upper())] = data
    return out


def set_env(prefix, name, value, system=False):
    subprocess.run(["wine", "reg", "add", SYSTEM_ENV if system else USER_ENV, "/v", name, "/t", "REG_SZ", "/d",
                    value, "/f"], env=prefix.env, check=True, capture_output=True)


@pytest.fixture
def items(prefix, tmp_path):
    return Items(prefix, tmp_path)


def short_name(prefix, winpath):
    """The 8.3 form of an existing path, as the prefix's file system gives it."""
    r = subprocess.run(["wine", "winepath", "-s", winpath], env=prefix.env, capture_output=True, text=True)
    return r.stdout.strip()


def read_link(prefix, winpath):
    out = prefix.scratch / "link.txt"
    subprocess.run(["wine", str(WIN32_BIN / "kylnkread.exe"), winpath, snapshot._winpath(out)], env=prefix.env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    fields = dict(line.split("=", 1) for line in out.read_text().splitlines())
    out.unlink()
    return fields


def pass_codes(events):
    return [m["params"][0][1] for m in events if m["name"] == "EV_BEFOREPROCESSITEMS"]


LONG_PATH = ";".join(f"C:\\Existing folder number {i}" for i in range(120))


def prepare_machine(prefix):
    """What the machine has before the product: values and variables the items meet."""
    reg_add(prefix, "HKCU\\Software\\KyItemsTest\\Existing", "Kept", "old")
    reg_add(prefix, "HKCU\\Software\\KyItemsTest\\Existing", "Changed", "was a string")
    (prefix.drive_c / "Items Base").mkdir(exist_ok=True)
    base = short_name(prefix, "C:\\Items Base")
    assert base and base.upper() != "C:\\ITEMS BASE"
    set_env(prefix, "KYITEMS_KEPT", "mine")
    set_env(prefix, "KYITEMS_PATH", f"{LONG_PATH};;C:\\Dup;c:\\dup;{base}")
    return base


@pytest.mark.parametrize("variable,box", [
    ("AfterExit=3", None),                                   # a checked program fails
    ("ShortcutFolder=C:\\test\\blocker\\Items", "Error creating shortcut"),  # a link's folder cannot be made
])
def test_a_failed_run_leaves_the_prefix_as_it_was(items, variable, box):
    prefix = items.prefix
    prepare_machine(prefix)
    prefix.host("C:\\test\\blocker").write_text("a file where a folder should be")
    env_before = environment(prefix)
    before = snapshot.take(prefix)
    r = items.run("/var:" + variable)
    assert r.exit_code == -1
    assert [b.text.startswith(box) for b in r.boxes] == ([True] if box else [])
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])
    assert environment(prefix) == env_before
    assert "EV_ROLLBACK" in [m["name"] for m in items.events()]


def test_every_item_kind_is_installed_as_its_item_says(items):
    prefix = items.prefix
    base = prepare_machine(prefix)
    r = items.run()
    assert r.exit_code == 0, r.boxes
    assert r.boxes == []

    # registry values of every type; the existing value kept, the other one changed
    reg = export(prefix, "HKEY_CURRENT_USER\\Software\\KyItemsTest")
    values = reg["HKEY_CURRENT_USER\\Software\\KyItemsTest\\Values"]
    assert values["Text"] == '"Pro at %NOT_A_VARIABLE%"'
    assert values["Number"] == "dword:ffffffff"
    assert values["Bytes"] == "hex:0a,1b,ff"
    assert values["Lines"] == "hex(7):" + ",".join(f"{b:02x}" for b in "one\0two\0\0".encode("utf-16-le"))
    assert values[""] == '"default value"'
    assert reg["HKEY_CURRENT_USER\\Software\\KyItemsTest\\Existing"] == {"Kept": '"old"', "Changed": "dword:00000007"}
    assert reg['HKEY_CURRENT_USER\\Software\\KyItemsTest\\Key "quoted"\\Sub'] == {"Q": '"1"'}

    # the INI file
    app = prefix.host(APP)
    assert (app / "app.ini").read_bytes() == (
        b"[Paths]\r\nHome=C:\\Program Files\\Items Test\r\n\r\n[Options]\r\nEdition=Pro\r\n\r\n")

    # the shortcut, read back through the shell's link object
    link = read_link(prefix, LINK)
    assert link["path"].lower() == "c:\\windows\\notepad.exe"
    assert link["arguments"] == f'"{APP}\\app.txt" /x'
    assert link["workdir"] == APP
    assert link["description"] == "Read the text"
    assert link["iconfile"].lower() == "c:\\windows\\notepad.exe" and link["iconindex"] == "1"
    assert link["hotkey"] == "833" and link["show"] == "3"  # SW_SHOWMAXIMIZED

    # the environment: the path list keeps every old entry and gains only the new pieces
    env = environment(prefix)
    assert env[(USER_ENV, "KYITEMS_HOME")] == f'"{APP}"'.replace("\\", "\\\\")
    assert env[(SYSTEM_ENV, "KYITEMS_SYS")] == '"system Pro"'
    assert env[(USER_ENV, "KYITEMS_KEPT")] == '"mine"'
    expected_path = f"{LONG_PATH};C:\\Dup;{base};{APP}\\bin;C:\\Items Shared"
    assert env[(USER_ENV, "KYITEMS_PATH")] == '"' + expected_path.replace("\\", "\\\\") + '"'

    # the programs, in their order, with their expanded command lines and folders
    assert items.record.read_text().splitlines() == [
        'C:\\test|"C:\\test\\kyrunapp.exe" --record C:\\test\\rec.txt dialogs Items Test',
        'C:\\windows|"C:\\test\\kyrunapp.exe" --record C:\\test\\rec.txt before',
        f'{APP}|"C:\\test\\kyrunapp.exe" --record C:\\test\\rec.txt after --exit 0']
    # the pass events: programs before the dialogs and before the installation, files,
    # servers, registry, INI, fonts, shortcuts, programs after it, the two recorded moments
    assert pass_codes(items.events()) == [6, 6, 0, 4, 1, 2, 5, 3, 6, 6, 6]

    # the install log, byte for byte
    assert (app / "install.log").read_bytes() == (FIXTURE / "expected-install.log").read_bytes()

    # Add/Remove Programs
    arp = export(prefix, PRODUCT_KEY)[PRODUCT_KEY]
    command = f'\\"{APP}\\\\Uninstall.exe\\" \\"{APP}\\\\install.log\\"'.replace(APP, APP.replace("\\", "\\\\"))
    assert set(arp) == {"", "DisplayName", "ModifyPath", "UninstallString", "InstallLocation", "InstallSource",
                        "InstallSourceFile", "InstallDate", "Publisher", "URLInfoAbout", "DisplayVersion",
                        "SilentSettings"}
    assert arp["DisplayName"] == '"Items Test"'
    assert arp["ModifyPath"] == f'"{command}"'
    assert arp["UninstallString"] == f'"{command} -u"'
    assert arp["InstallLocation"] == '"' + APP.replace("\\", "\\\\") + '"'
    assert arp["InstallSourceFile"] == '"C:\\\\pkg\\\\setup.exe"'
    assert arp["SilentSettings"] == '"' + (APP + "\\install.sss").replace("\\", "\\\\") + '"'

    # the uninstaller is the runtime itself
    assert (app / "Uninstall.exe").read_bytes() == (WIN32_BIN / "setup.exe").read_bytes()

    # the silent settings: the user's values and the installed features, none of the
    # product's own settings nor the run-time facts (the screen's, found out when first read,
    # too); a partly installed feature is not listed
    sss = (app / "install.sss").read_text(encoding="cp1252")
    for name in ("AppID", "AppName", "AppVersion", "CompanyName", "AppHomeURL", "Uninstall", "LogFile", "Reboot",
                 "EventParams", "EventResult", "Windows", "ScreenWidth", "ScreenHeight", "ScreenColorBits"):
        assert f'name="{name}"' not in sss, name
    assert 'name="Edition"' in sss and 'value="Pro"' in sss
    assert '<feature id="main"/>' in sss and '<feature id="on"/>' in sss
    assert 'id="partial"' not in sss and 'id="off"' not in sss


def test_on_nt4_there_is_no_modify_path_and_no_uninstall_switch(items):
    prefix = items.prefix
    reg_add(prefix, "HKCU\\Software\\Wine\\AppDefaults\\setup.exe", "Version", "nt40")
    try:
        r = items.run("/var:AppID=KyItemsNT4", "/var:InstallPath=C:\\NT4 Items")
    finally:
        reg_delete(prefix, "HKCU\\Software\\Wine\\AppDefaults\\setup.exe")
    assert r.exit_code == 0, r.boxes
    key = PRODUCT_KEY.replace("KyItemsTest", "KyItemsNT4")
    arp = export(prefix, key)[key]
    assert "ModifyPath" not in arp
    assert arp["UninstallString"] == '"\\"C:\\\\NT4 Items\\\\Uninstall.exe\\" \\"C:\\\\NT4 Items\\\\install.log\\""'


def test_without_uninstall_data_there_is_no_entry_no_settings_and_no_log(items):
    prefix = items.prefix
    r = items.run("/var:AppID=KyItemsNoData", "/var:InstallPath=C:\\No Data", "/var:Uninstall=0")
    assert r.exit_code == 0, r.boxes
    folder = prefix.host("C:\\No Data")
    assert (folder / "app.txt").exists()
    assert not (folder / "install.log").exists() and not (folder / "install.sss").exists()
    assert not (folder / "Uninstall.exe").exists()
    assert PRODUCT_KEY.replace("KyItemsTest", "KyItemsNoData") not in export(
        prefix, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall")


def test_the_64_bit_mode_writes_the_64_bit_view_and_a_later_run_finds_the_product(prefix64, tmp_path):
    prefix = prefix64
    items = Items(prefix, tmp_path)
    r = items.run("/var:Setup64bit=1", "/var:AppID=KyItems64", "/var:InstallPath=C:\\Items 64", "/var:RegRoot=HKLM")

    def query(key, view):
        return subprocess.run(["wine", "reg", "query", key, f"/reg:{view}"], env=prefix.env, capture_output=True,
                              text=True, errors="replace").stdout

    assert r.exit_code == 0, r.boxes
    values = "HKLM\\Software\\KyItemsTest\\Values"
    product = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KyItems64"
    assert "Number" in query(values, 64) and "Number" not in query(values, 32)
    assert "SilentSettings" in query(product, 64) and "SilentSettings" not in query(product, 32)
    # a later run finds the product's key in the 64-bit view
    prefix.host(WIZARD_LOG).unlink(missing_ok=True)
    r = items.run("/var:Setup64bit=1", "/var:AppID=KyItems64", "/var:InstallPath=C:\\Items 64", "/var:RegRoot=HKLM")
    assert r.exit_code == 0, r.boxes
    start = next(m for m in items.events() if m["name"] == "EV_START")
    assert [c["result"] for c in start["sent"]] == [[("s", "1")], [("s", "C:\\Items 64")]]


def test_a_new_installation_removes_the_old_references_of_the_earlier_one(items):
    prefix = items.prefix
    r = items.run("/var:AppID=KyItemsOld", "/var:InstallPath=C:\\Old Items", "/var:ShortcutFolder=C:\\test\\Old Menu")
    assert r.exit_code == 0, r.boxes
    old_link = prefix.host("C:\\test\\Old Menu\\Read me.lnk")
    assert old_link.exists()
    # the same product again, its shortcut elsewhere now: the earlier link and its emptied
    # folder go, the new link is made
    r = items.run("/var:AppID=KyItemsOld", "/var:InstallPath=C:\\Old Items", "/var:RemoveOldReferences=1",
                  "/var:ShortcutFolder=C:\\test\\New Menu")
    assert r.exit_code == 0, r.boxes
    assert not old_link.exists() and not old_link.parent.exists()
    assert prefix.host("C:\\test\\New Menu\\Read me.lnk").exists()
    log = prefix.host("C:\\Old Items\\install.log").read_bytes().decode("cp1252")
    assert "C:\\test\\New Menu\\Read me.lnk=" in log
