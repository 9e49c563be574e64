"""The wizard plug-in (plugins/wizard) played through its pages by the watcher's driver.

Each run builds examples/hello with the wizard and a scripted observer plug-in behind it that
records what the engine holds when the installation starts (the folder, the language, the
install type, the feature states). Screenshots of every page are written to
build/wizard-shots/<case>/ and checked: a blank window or control, or a text wider or taller
than its control, fails the test.
"""
import re
import time
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import snapshot
from kyproject import Project
from winehost import BUILD, ROOT, WIN32_BIN, to_windows
from wizarddriver import check_page

sys.path.insert(0, str(ROOT / "tests" / "plugin"))
from scripted_log import read_log  # noqa: E402

SETUP = "C:\\pkg\\setup.exe"
SHOTS = BUILD / "wizard-shots"
OBSERVER_LOG = "C:\\test\\observer.log"
CANCEL_BOX = "Do you really want to cancel"

# Page titles, from the wizard's built-in texts.
TITLES = {
    "en": dict(language="Language", welcome="Welcome", license="License agreement", password="Password",
               folder="Install folder", type="Setup type", features="Features", ready="Ready to install",
               progress="Installing", failed="Setup failed", done="Setup completed",
               maintenance="Change, repair or remove", ready_remove="Ready to remove", removed="Removal completed",
               ready_repair="Ready to repair", ready_modify="Ready to change"),
    "de": dict(language="Sprache", welcome="Willkommen", license="Lizenzvereinbarung", password="Kennwort",
               folder="Zielordner", type="Installationsart", features="Funktionen", ready="Bereit zur Installation",
               progress="Installation läuft", failed="Installation fehlgeschlagen", done="Installation abgeschlossen",
               maintenance="Ändern, reparieren oder entfernen", ready_remove="Bereit zum Entfernen",
               removed="Entfernen abgeschlossen",
               ready_repair="Bereit zur Reparatur", ready_modify="Bereit zum Ändern"),
}
BUTTONS = {
    "en": dict(next="Next >", back="< Back", cancel="Cancel", install="Install", finish="Finish",
               accept="I accept the agreement", remove="Remove", repair="Repair", change="Change"),
    "de": dict(next="Weiter >", back="< Zurück", cancel="Abbrechen", install="Installieren", finish="Fertig stellen",
               accept="Ich akzeptiere die Vereinbarung", remove="Entfernen", repair="Reparieren", change="Ändern"),
}

# What the observer records when the installation starts (and what it sends the wizard).
OBSERVE = r"""
<on event="EV_BEFOREINSTALL">
  <getvar name="InstallPath"/>
  <getvar name="LangID"/>
  <getvar name="InstallMode"/>
  <getvar name="MaintenanceMode"/>
  <calc expression="ActiveInstallType"/>
  <send message="CM_GETFEATURESTATE"><str value="program"/></send>
  <send message="CM_GETFEATURESTATE"><str value="documentation"/></send>
  {extra}
</on>"""

# Holds the main thread for a moment, so the progress page can be looked at.
PAUSE = "<calc expression=\"CallDLL('kernel32.dll', 'Sleep', 0, 2, '{ms}')\"/>"

LICENSE = b"LICENSE AGREEMENT\r\n\r\nYou may use Hello as you like.\r\n" + b"Line of the agreement.\r\n" * 40

INSTALL_TYPES = """
	<installtypes>
		<installtype id="typical" name="Typical" description="The program and its documentation." default="1">
			<features><feature id="program"/><feature id="documentation"/></features>
		</installtype>
		<installtype id="custom" name="Custom" description="You choose the features." custom="1">
			<features><feature id="program"/><feature id="documentation"/></features>
		</installtype>
	</installtypes>
"""


class Run:
    """A hello project with the wizard and the observer, built and run in the prefix."""

    def __init__(self, prefix, tmp_path, case):
        self.prefix = prefix
        self.tmp = tmp_path
        self.project = Project(tmp_path / "hello")
        self.project.add_wizard()
        self.project.add_variable("Uninstall", "1")  # the product is registered and can be removed
        self.shots = SHOTS / case
        shutil.rmtree(self.shots, ignore_errors=True)
        self.shots.mkdir(parents=True)
        self.observer_rules = ""
        self.extra = ""
        self.build_options = ()
        self.problems = []
        self.count = 0

    def full(self, password=True):
        """Every optional page: languages to choose, a licence, install types, a password."""
        self.project.add_variable("AutoSelectLanguage", "0")
        self.project.add_variable("LicenseFile", "presetup\\license.txt")
        (self.project.folder / "packages" / "setup" / "presetup" / "license.txt").write_bytes(LICENSE)
        self.project.edit(r"</kyproject>", INSTALL_TYPES + "</kyproject>")
        if password:
            self.build_options = ("--password", "s3cret")

    def run(self, drive, args=(), rules=(), out_files=None, timeout=120, env=None):
        """Builds the setup (the first time) and runs it."""
        if not getattr(self, "built", False):
            self.project.add_scripted_plugin("observer", f'<log file="{OBSERVER_LOG}"/>'
                                             + OBSERVE.format(extra=self.extra) + self.observer_rules)
            out = self.project.build(self.tmp / "out", *self.build_options)
            shutil.rmtree(self.prefix.drive_c / "pkg", ignore_errors=True)  # an earlier test's setup
            for f in out.iterdir():
                if out_files is None or f.name in out_files:
                    self.prefix.install_file(f, "C:\\pkg\\" + f.name)
            self.built = True
        (self.prefix.drive_c / "test").mkdir(exist_ok=True)
        self.log_path().unlink(missing_ok=True)
        self.result = self.prefix.run(SETUP, args, rules=rules, drive=drive, timeout=timeout, env=env)
        return self.result

    def log_path(self):
        return self.prefix.host(OBSERVER_LOG)

    def log(self):
        return read_log(self.log_path()) if self.log_path().exists() else []

    def seen_at_install(self):
        """What the observer read when the installation started: variables, install type, states."""
        m = next((m for m in self.log() if m["name"] == "EV_BEFOREINSTALL"), None)
        if m is None:
            return None
        values = {}
        for c in m["sent"]:
            if c["name"] == "CM_GETVARIABLE":
                values[c["params"][0][1]] = c["result"][0][1]
            elif c["name"] == "CM_CALCEXPRESSION":
                values.setdefault("ActiveInstallType", c["result"][0][1])  # the first one
            elif c["name"] == "CM_GETFEATURESTATE":
                values["state:" + c["params"][0][1]] = c["answer"]
        return values

    def shot(self, d, page, name):
        """Screenshot of the page, checked; the problems are collected for the end."""
        self.count += 1
        path = self.shots / f"{self.count:02d}-{name}.png"
        image = d.shot(path)
        self.problems += [f"{name}: {p}" for p in check_page(page, image)]
        print(f"screenshot: {path}")
        return page


@pytest.fixture(autouse=True)
def no_product_left(prefix):
    """A test that failed half-way leaves no installed product to the next one."""
    yield
    if subprocess.run(["wine", "reg", "query", PRODUCT_KEY], env=prefix.env, stdin=subprocess.DEVNULL,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        unregister_product(prefix)
        for folder in ("C:\\Program Files\\Hello", "C:\\Demo Folder"):
            shutil.rmtree(prefix.host(folder), ignore_errors=True)


def test_plugin_is_small():
    size = (WIN32_BIN / "wizard.dll").stat().st_size
    (BUILD / "wizard-size.txt").write_text(f"wizard.dll: {size} bytes\n")
    print(f"wizard.dll: {size} bytes")
    assert size < 150 * 1024, size
    # built on the plug-in header alone: it imports system libraries only
    imports = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(WIN32_BIN / "wizard.dll")],
                             capture_output=True, text=True, check=True).stdout
    dlls = {m.lower() for m in re.findall(r"DLL Name: (\S+)", imports)}
    assert dlls <= {"comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "shell32.dll",
                    "user32.dll"}, dlls
    exports = re.findall(r"\]\s+(\w+)$", imports, re.M)
    assert "GetPluginInfo" in exports and "SetStartupInfo" in exports


@pytest.mark.parametrize("lang", ["en", "de"])
def test_first_installation_through_every_page(prefix, tmp_path, lang):
    run = Run(prefix, tmp_path, f"first-{lang}")
    run.full()
    run.extra = PAUSE.format(ms=1500)
    t, b = TITLES[lang], BUTTONS[lang]
    before = snapshot.take(prefix)
    seen = {}

    def drive(d):
        d.find()
        page = run.shot(d, d.wait_page("Language"), "language")
        assert page.buttons()["< Back"] is False
        if lang == "de":
            german = next(o for o in page.options if "German" in o[3] or "Deutsch" in o[3])
            d.select("Language of the setup:", german[3])
        d.click("Next >")
        page = run.shot(d, d.wait_page(t["welcome"]), "welcome")
        seen["caption"] = page.caption
        assert "Hello 1.0" in page.text(1003)  # the product in the banner
        d.click(b["next"])
        page = run.shot(d, d.wait_page(t["license"]), "license")
        assert "You may use Hello as you like." in page.text(3030)
        assert page.buttons()[b["next"]] is False  # only once accepted
        d.click(b["accept"])
        d.wait_for(lambda p: p.buttons()[b["next"]], "Next enabled")
        d.click(b["next"])
        run.shot(d, d.wait_page(t["password"]), "password")
        d.type("#3040", "wrong")
        d.click(b["next"])
        d.wait_box(1)
        d.wait_for(lambda p: p.text(3040) == "", "password emptied")
        d.type("#3040", "s3cret")
        d.click(b["next"])
        page = run.shot(d, d.wait_page(t["folder"]), "folder")
        assert page.text(3050) == "C:\\Program Files\\Hello"
        d.type("#3050", "C:\\Demo Folder")
        d.click(b["next"])
        page = run.shot(d, d.wait_page(t["type"]), "type")
        assert {"Typical", "Custom"} <= set(page.buttons())
        d.click("Custom")
        d.click(b["next"])
        page = run.shot(d, d.wait_page(t["features"]), "features")
        assert page.tree() == {"Program" if lang == "en" else "Programm": 4,
                               "Documentation" if lang == "en" else "Dokumentation": 2}
        docs = "Documentation" if lang == "en" else "Dokumentation"
        d.tree(docs)
        page = d.wait_for(lambda p: p.tree()[docs] == 1, "documentation left out")
        d.tree("Program" if lang == "en" else "Programm")  # required: stays on
        page = run.shot(d, d.wait_page(t["features"]), "features-changed")
        assert page.tree()["Program" if lang == "en" else "Programm"] == 4
        d.click(b["next"])
        page = run.shot(d, d.wait_page(t["ready"]), "ready")
        summary = page.text(3080)
        assert "C:\\Demo Folder" in summary and "Custom" in summary and docs not in summary
        d.click(b["install"])
        run.shot(d, d.wait_page(t["progress"]), "progress")
        page = run.shot(d, d.wait_page(t["done"], timeout=60), "finish")
        assert page.buttons() == {b["finish"]: True}
        d.click(b["finish"])

    r = run.run(drive, rules=[("password is not correct", "ok"), ("Kennwort ist nicht richtig", "ok")])
    assert r.exit_code == 0
    assert [x.text for x in r.boxes] == ["The password is not correct. Please try again." if lang == "en"
                                         else "Das Kennwort ist nicht richtig. Bitte versuchen Sie es noch einmal."]
    assert seen["caption"] == ("Hello Setup" if lang == "en" else "Installation von Hello")
    got = run.seen_at_install()
    assert got == {"InstallPath": "C:\\Demo Folder", "LangID": "ENU" if lang == "en" else "DEU", "InstallMode": "0",
                   "MaintenanceMode": "0", "ActiveInstallType": "custom", "state:program": 1,
                   "state:documentation": 0}, got
    # what the pages chose: the folder typed, the documentation left out
    assert installed(prefix, "C:\\Demo Folder") == product(HELLO_FILES, OWN_FILES)
    # removed again, in the language of the installation, and the prefix is as before
    assert remove_through_the_wizard(run, lang, shots=True).exit_code == 0
    assert not prefix.host("C:\\Demo Folder").exists()
    assert run.problems == []
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*", "test/", "pkg/*", "pkg/"])


def walk_to_ready(d, t=TITLES["en"], b=BUTTONS["en"]):
    """Next through the pages of hello up to the ready page (welcome, folder, features)."""
    d.find()
    for title in ("welcome", "folder", "features"):
        d.wait_page(t[title])
        d.click(b["next"])
    return d.wait_page(t["ready"])


def shown_windows(windows, preparation):
    """The windows a run showed, or dialogs it made; with `preparation`, without the engine's own
    preparation windows (the pre-setup window, made hidden and then captioned and shown, and the
    splash). The engine reads the run's settings only after it prepared the main package, so only
    a package marked for quiet preparation (flag 4) hides these under "/s"."""
    def engine(w):
        return w[2] in ('Preparing "setup" package...', "KYSplashWindow") or w[:3] == ("created", "#32770", "")
    return [w for w in windows if (w[3] == "visible" or w[1] == "#32770") and not (preparation and engine(w))]


def installed(prefix, folder):
    """The files under the folder, without the package copy the uninstaller keeps ("Maintenance")."""
    root = prefix.host(folder)
    files = sorted(p.relative_to(root).as_posix() for p in root.rglob("*") if p.is_file()) if root.exists() else []
    return [f for f in files if not f.startswith("Maintenance/")]


HELLO_FILES = ["bin/hello.cmd", "bin/hello.ini", "hello.txt"]
DOCS_FILES = ["Docs/license.txt", "Docs/manual.txt"]
# what the installation adds for the product's maintenance: the uninstaller, the install log and
# the silent settings
OWN_FILES = ["Uninstall.exe", "install.log", "install.sss"]


def product(*lists):
    return sorted(sum(lists, []))


def remove_through_the_wizard(run, lang="en", shots=False):
    """A maintenance run of the installed product that removes it; returns its result."""
    t, b = TITLES[lang], BUTTONS[lang]

    def drive(d):
        d.find()
        page = d.wait_page(t["maintenance"])
        if shots:
            run.shot(d, page, "maintenance")
        d.click(MAINTENANCE["remove"][0][lang == "de"])
        d.click(b["next"])
        page = d.wait_page(t["ready_remove"])
        if shots:
            run.shot(d, page, "ready-remove")
        d.click(b["remove"])
        page = d.wait_page(t["removed"], timeout=60)
        if shots:
            run.shot(d, page, "removed")
        d.click(b["finish"])

    return run.run(drive)


@pytest.mark.parametrize("quiet", [False, True], ids=["plain", "quiet-package"])
def test_silent_run_shows_no_window_and_keeps_the_defaults(prefix, tmp_path, quiet):
    run = Run(prefix, tmp_path, "silent")
    if quiet:
        run.project.edit(r'<package filename="setup" main="1"', '<package filename="setup" main="1" flags="4"')
    before = snapshot.take(prefix)
    r = run.run(None, args=["/s"])
    assert r.exit_code == 0 and r.boxes == []
    # Not one window of the wizard, shown or hidden.
    assert shown_windows(r.windows, preparation=not quiet) == [], r.windows
    assert run.seen_at_install() == {"InstallPath": "C:\\Program Files\\Hello", "LangID": "ENU", "InstallMode": "0",
                                     "MaintenanceMode": "0", "ActiveInstallType": "", "state:program": 1,
                                     "state:documentation": 1}
    assert installed(prefix, "C:\\Program Files\\Hello") == DOCS_FILES + product(HELLO_FILES, OWN_FILES)
    # "/s" on the installed product removes it, silently as well
    r = run.run(None, args=["/s"])
    assert r.exit_code == 0 and r.boxes == []
    assert shown_windows(r.windows, preparation=not quiet) == [], r.windows
    assert (run.seen_at_install()["InstallMode"], installed(prefix, "C:\\Program Files\\Hello")) == ("1", [])
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*", "test/", "pkg/*", "pkg/"])


def test_keyboard_and_cancel_with_its_question(prefix, tmp_path):
    run = Run(prefix, tmp_path, "cancel")
    before = snapshot.take(prefix)
    log = []

    def drive(d):
        d.find()
        d.wait_page("Welcome")
        log.append(d.key(13))  # Enter: Next
        d.wait_page("Install folder")
        d.key("alt+b")  # "< &Back"
        d.wait_page("Welcome")
        d.key("alt+n")  # "&Next >"
        page = d.wait_page("Install folder")
        # the page's controls come before the buttons in the tab order
        order = [c.id for c in page.controls if c.style & 0x00010000]  # WS_TABSTOP
        assert order[-3:] == [2001, 2002, 2] and order[:2] == [3050, 3051], order
        d.key(27)  # Esc: the question, answered No: the page stays
        d.wait_box(1)
        d.wait_page("Install folder")
        run.shot(d, d.page(), "folder-after-no")
        d.click("Cancel")  # answered Yes: the run ends
        d.wait_box(2)

    r = run.run(drive, rules=[(CANCEL_BOX, "no,yes")])
    assert r.exit_code == -1
    assert [(x.text, x.icon, x.buttons, x.answer) for x in r.boxes] == [
        ("Do you really want to cancel the setup of Hello?", "question", ["yes", "no"], "no"),
        ("Do you really want to cancel the setup of Hello?", "question", ["yes", "no"], "yes")]
    names = [m["name"] for m in run.log()]
    # the wizard answered EV_SHOWDIALOGS: the plug-in behind it never saw it, nothing was installed
    assert "EV_SHOWDIALOGS" not in names and "EV_BEFOREINSTALL" not in names
    assert names[-2:] == ["EV_FINISH", "EV_UNLOAD"]
    assert run.problems == []
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*", "test/", "pkg/*", "pkg/"])


def test_texts_come_from_the_project_first(prefix, tmp_path):
    run = Run(prefix, tmp_path, "overrides")
    # The wizard's own table first, then the shared one, then the built-in text.
    run.project.add_languages('<language id="wizard-enu" lngid="ENU" pluginid="wizard" name="English">'
                              '<param name="WelcomeTitle" value="Welcome to %AppName%"/>'
                              '<param name="WelcomeText" value="' + "Unbreakable" * 12 + '"/></language>')
    path = run.project.folder / "languages.xml"
    text = path.read_text(encoding="cp1252")
    path.write_text(text.replace('<param name="FeatureProgram" value="Program"/>',
                                 '<param name="FeatureProgram" value="Program"/><param name="FolderTitle" '
                                 'value="Where to, %CompanyName%?"/>', 1), encoding="cp1252")
    pages = {}

    def drive(d):
        d.find()
        pages["welcome"] = d.wait_page("Welcome to Hello")
        pages["welcome-problems"] = check_page(pages["welcome"], d.shot(run.shots / "welcome.png"))
        d.click("Next >")
        pages["folder"] = d.wait_page("Where to, Example Company?")
        d.click("Cancel")

    run.run(drive, rules=[(CANCEL_BOX, "yes")])
    assert pages["folder"].subtitle == "Where should Hello be installed?"
    # a text that does not fit its control is found
    assert len(pages["welcome-problems"]) == 1 and "text cut off in control 3020" in pages["welcome-problems"][0]


def test_folder_is_checked_before_it_is_taken(prefix, tmp_path):
    run = Run(prefix, tmp_path, "folder")
    run.project.edit(r'<component id="core" ', '<component id="core" size="2000000000" ')  # about 2 TB
    boxes = []

    def drive(d):
        d.find()
        d.wait_page("Welcome")
        d.click("Next >")
        page = d.wait_page("Install folder")
        assert page.text(3052) == "Space required: 1953125.0 MB"
        d.type("#3050", "  ")
        d.click("Next >")
        d.wait_box(1)
        d.type("#3050", "C:\\Somewhere\\New")
        d.click("Next >")
        boxes.extend(d.wait_box(2))
        d.wait_page("Install folder")
        d.click("Cancel")

    r = run.run(drive, rules=[(CANCEL_BOX, "yes")])
    assert [x.text for x in r.boxes[:2]] == [
        "Please enter the folder to install into.",
        "The drive of the folder C:\\Somewhere\\New does not have enough free space: 1953125.0 MB are needed, "
        + r.boxes[1].text.split("needed, ")[1]]
    assert r.boxes[1].icon == "warning"
    assert "EV_BEFOREINSTALL" not in [m["name"] for m in run.log()]


QUESTIONS = {
    "en": (["Keep", "Overwrite", "Keep all", "Overwrite all"], "File conflict",
           "Your computer must be restarted to complete the setup of Hello. Restart now?"),
    "de": (["Behalten", "Überschreiben", "Alle behalten", "Alle überschreiben"], "Dateikonflikt",
           "Ihr Computer muss neu gestartet werden, um die Installation von Hello abzuschließen. Jetzt neu starten?"),
}


@pytest.mark.parametrize("lang", ["en", "de"])
def test_questions_asked_during_the_installation(prefix, tmp_path, lang):
    run = Run(prefix, tmp_path, f"questions-{lang}")
    buttons, caption, reboot = QUESTIONS[lang]
    t, b = TITLES[lang], BUTTONS[lang]
    # The observer asks the wizard what the engine would ask while files are installed.
    conflict = '<send message="EV_FILEVERSIONCONFLICT" target="1"><str value="C:\\Program Files\\Hello\\hello.txt"/></send>'
    run.extra = conflict * 4 + '<send message="EV_QUERYREBOOT" target="1"/><getvar name="Reboot"/>'

    def drive(d):
        walk_to_ready(d, t, b)
        d.click(b["install"])
        for i, button in enumerate(buttons):
            d.find(caption)
            page = d.wait_for(lambda p: button in p.buttons(), "conflict dialog")
            assert "C:\\Program Files\\Hello\\hello.txt" in page.text(4001)
            if i == 0:
                run.shot(d, page, "file-conflict")
            d.click(button)
            time.sleep(0.3)
        d.wait_box(1)
        d.find()
        d.wait_page(t["done"], timeout=60)
        d.click(b["finish"])

    r = run.run(drive, rules=[("must be restarted", "no"), ("muss neu gestartet", "no")],
                env={"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"} if lang == "de" else None)
    assert [(x.text, x.buttons, x.answer) for x in r.boxes] == [(reboot, ["yes", "no"], "no")]
    m = next(m for m in run.log() if m["name"] == "EV_BEFOREINSTALL")
    answers = [c["answer"] for c in m["sent"] if c["name"] == "EV_FILEVERSIONCONFLICT"]
    assert answers == [1, 2, 3, 4]
    assert [c["result"] for c in m["sent"] if c["name"] == "CM_GETVARIABLE"][-1] == [("s", "0")]  # Reboot
    assert run.problems == []
    # removed silently: the observer's questions then get the silent answers, and no window
    r = run.run(None, args=["/s"])
    assert r.exit_code == 0 and r.boxes == []
    m = next(m for m in run.log() if m["name"] == "EV_BEFOREINSTALL")
    assert [c["answer"] for c in m["sent"] if c["name"] == "EV_FILEVERSIONCONFLICT"] == [0, 0, 0, 0]
    assert not prefix.host("C:\\Program Files\\Hello").exists()


@pytest.mark.parametrize("answer", ["ok", "cancel"])
def test_missing_package_is_asked_for(prefix, tmp_path, answer):
    run = Run(prefix, tmp_path, f"package-{answer}")

    def drive(d):
        walk_to_ready(d)
        d.click("Install")
        d.find("Package file needed")
        page = d.wait_for(lambda p: "OK" in p.buttons(), "package dialog")
        assert "docs.kyp" in page.text(4001)
        run.shot(d, page, "package")
        if answer == "ok":
            d.type("Folder:", "C:\\other")
            d.click("OK")
        else:
            d.click("Cancel")
        d.find()
        d.wait_page("Setup completed" if answer == "ok" else "Setup failed", timeout=60)
        d.click("Finish")

    out = run.project.build(tmp_path / "first")  # for the package file in another folder
    prefix.install_file(out / "docs.kyp", "C:\\other\\docs.kyp")
    try:
        run.run(drive, out_files={"setup.exe"})
    finally:
        shutil.rmtree(prefix.host("C:\\other"), ignore_errors=True)
    names = [m["name"] for m in run.log()]
    if answer == "ok":
        assert "EV_BEFOREINSTALL" in names and "EV_ABORTINSTALL" not in names
        assert installed(prefix, "C:\\Program Files\\Hello") == DOCS_FILES + product(HELLO_FILES, OWN_FILES)
        assert remove_through_the_wizard(run).exit_code == 0
    else:
        assert "EV_ABORTINSTALL" in names and "EV_BEFOREINSTALL" not in names
    assert run.problems == []


PRODUCT_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KypackHello"


def register_product(prefix, values):
    for name, value in values.items():
        subprocess.run(["wine", "reg", "add", PRODUCT_KEY, "/v", name, "/d", value, "/f"], env=prefix.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def unregister_product(prefix):
    subprocess.run(["wine", "reg", "delete", PRODUCT_KEY, "/f"], env=prefix.env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


MAINTENANCE = {
    # choice: (radio button in English and German, the page after it, its button, InstallMode, MaintenanceMode,
    # the last page)
    "modify": (("Modify: add or remove features", "Ändern: Funktionen hinzufügen oder entfernen"), "features",
               "change", "2", "1", "done"),
    "repair": (("Repair: install the installed features again",
                "Reparieren: die installierten Funktionen erneut installieren"), "ready_repair", "repair", "2", "2",
               "done"),
    "remove": (("Remove Hello from this computer", "Hello von diesem Computer entfernen"), "ready_remove", "remove",
               "1", "0", "removed"),
}


@pytest.mark.parametrize("choice,lang", [("modify", "en"), ("repair", "en"), ("remove", "en"), ("modify", "de"),
                                         ("remove", "de")])
def test_maintenance_choice_reaches_the_engine(prefix, tmp_path, choice, lang):
    run = Run(prefix, tmp_path, f"maintenance-{choice}-{lang}")
    radios, after, button, install_mode, maintenance_mode, last = MAINTENANCE[choice]
    radio = radios[lang == "de"]
    t, b = TITLES[lang], BUTTONS[lang]
    offered = {}

    def drive(d):
        d.find()
        page = run.shot(d, d.wait_page(t["maintenance"]), "maintenance")
        offered.update({c.label: c.checked for c in page.controls if c.cls == "Button" and c.style & 0xF == 9})
        d.click(radio)
        d.click(b["next"])
        page = run.shot(d, d.wait_page(t[after]), after)
        if after == "features":
            d.click(b["next"])
            page = run.shot(d, d.wait_page(t["ready_modify"]), "ready_modify")
        assert page.buttons()[b["back"]] is (after == "features")
        d.click(b[button])
        run.shot(d, d.wait_page(t[last], timeout=40), last)
        d.click(b["finish"])

    register_product(prefix, {"DisplayVersion": "1.0", "InstallLocation": "C:\\Program Files\\Hello"})
    # the language of the earlier installation comes from its install log
    log = prefix.host("C:\\Program Files\\Hello\\install.log")
    log.parent.mkdir(parents=True, exist_ok=True)
    log.write_text("[InstallLanguage]\r\nLangID=" + ("DEU" if lang == "de" else "ENU") + "\r\n")
    try:
        run.run(drive)
    finally:
        unregister_product(prefix)
        shutil.rmtree(log.parent, ignore_errors=True)
    assert offered == {MAINTENANCE["modify"][0][lang == "de"]: 1,
                       MAINTENANCE["repair"][0][lang == "de"]: 0, MAINTENANCE["remove"][0][lang == "de"]: 0}
    names = [m["name"] for m in run.log()]
    assert "EV_SELECTINSTALLMODE" in names
    seen = run.seen_at_install()
    assert (seen["InstallMode"], seen["MaintenanceMode"], seen["LangID"]) == (
        install_mode, maintenance_mode, "DEU" if lang == "de" else "ENU"), seen
    assert run.problems == []


def test_maintenance_offers_only_what_the_product_allows(prefix, tmp_path):
    run = Run(prefix, tmp_path, "maintenance-limited")
    run.project.add_variable("DisableRepair", "1")
    run.project.add_variable("DisableAddRemove", "1")
    offered = []

    def drive(d):
        d.find()
        page = d.wait_page(TITLES["en"]["maintenance"])
        offered.extend(c.label for c in page.controls if c.cls == "Button" and c.style & 0xF == 9)
        d.click("Cancel")

    register_product(prefix, {"DisplayVersion": "1.0"})
    try:
        r = run.run(drive, rules=[(CANCEL_BOX, "yes")])
    finally:
        unregister_product(prefix)
    assert offered == ["Remove Hello from this computer"]
    assert r.exit_code == -1
    assert "EV_START" not in [m["name"] for m in run.log()]  # the choice was refused: the run ends


def test_cancel_on_the_progress_page_aborts_and_rolls_back(prefix, tmp_path):
    run = Run(prefix, tmp_path, "cancel-progress")
    release = tmp_path / "release"
    # The observer holds the file pass after its first file with a box; meanwhile the user cancels.
    run.observer_rules = ('<on event="EV_AFTERPROCESSITEM" p0="0" times="1">'
                          "<calc expression=\"MessageBox('Observer', 'Hold on', 0, 0)\"/></on>")
    before = snapshot.take(prefix)
    copied = []

    def drive(d):
        walk_to_ready(d)
        d.click("Install")
        d.wait_box(1)
        copied.extend(installed(prefix, "C:\\Program Files\\Hello"))
        d.find()
        page = run.shot(d, d.wait_page("Installing"), "progress")
        assert page.buttons() == {"Cancel": True}
        d.click("Cancel")
        d.wait_box(2)
        d.wait_for(lambda p: p.buttons().get("Cancel") is False, "Cancel disabled after the abort")
        release.touch()
        run.shot(d, d.wait_page("Setup failed", timeout=60), "finish")
        d.click("Finish")

    r = run.run(drive, rules=[("Hold on", f"defer:{to_windows(release)};ok"), (CANCEL_BOX, "yes")])
    assert r.exit_code == -1
    assert [x.text for x in r.boxes] == ["Hold on", "Do you really want to cancel the setup of Hello?"]
    assert copied == ["hello.txt"]  # the file pass had begun
    names = [m["name"] for m in run.log()]
    assert names.index("EV_BEFOREINSTALL") < names.index("EV_ABORTINSTALL") < names.index("EV_ROLLBACK")
    assert run.problems == []
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*", "test/", "pkg/*", "pkg/"])


def test_install_modify_repair_and_remove_through_the_wizard(prefix, tmp_path):
    """The life of the product, every run clicked through its pages."""
    run = Run(prefix, tmp_path, "life")
    t, b = TITLES["en"], BUTTONS["en"]
    before = snapshot.take(prefix)

    def first(d):
        d.find()
        d.wait_page(t["welcome"])
        d.click(b["next"])
        d.wait_page(t["folder"])
        d.type("#3050", "C:\\Demo Folder")
        d.click(b["next"])
        d.wait_page(t["features"])
        d.tree("Documentation")
        d.wait_for(lambda p: p.tree()["Documentation"] == 1, "documentation left out")
        d.click(b["next"])
        d.wait_page(t["ready"])
        d.click(b["install"])
        d.wait_page(t["done"], timeout=60)
        d.click(b["finish"])

    def modify(d):
        d.find()
        d.wait_page(t["maintenance"])
        d.click(MAINTENANCE["modify"][0][0])
        d.click(b["next"])
        page = d.wait_page(t["features"])
        assert page.tree() == {"Program": 4, "Documentation": 1}  # as installed
        d.tree("Documentation")
        d.wait_for(lambda p: p.tree()["Documentation"] == 2, "documentation added")
        d.click(b["next"])
        d.wait_page(t["ready_modify"])
        d.click(b["change"])
        run.shot(d, d.wait_page(t["done"], timeout=60), "modified")
        d.click(b["finish"])

    def repair(d):
        d.find()
        d.wait_page(t["maintenance"])
        d.click(MAINTENANCE["repair"][0][0])
        d.click(b["next"])
        d.wait_page(t["ready_repair"])
        d.click(b["repair"])
        run.shot(d, d.wait_page(t["done"], timeout=60), "repaired")
        d.click(b["finish"])

    assert run.run(first).exit_code == 0
    assert installed(prefix, "C:\\Demo Folder") == product(HELLO_FILES, OWN_FILES)
    assert run.run(modify).exit_code == 0
    assert installed(prefix, "C:\\Demo Folder") == DOCS_FILES + product(HELLO_FILES, OWN_FILES)
    prefix.host("C:\\Demo Folder\\hello.txt").unlink()
    assert run.run(repair).exit_code == 0
    assert installed(prefix, "C:\\Demo Folder") == DOCS_FILES + product(HELLO_FILES, OWN_FILES)
    assert remove_through_the_wizard(run).exit_code == 0
    assert not prefix.host("C:\\Demo Folder").exists()
    assert run.problems == []
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*", "test/", "pkg/*", "pkg/"])


EXTRAS = """
		<feature id="extras" name="Extras" description="Things to try.">
			<features>
				<feature id="samples" name="Samples" description="Examples that use the manual.">
					<depends><feature id="documentation"/></depends>
				</feature>
				<feature id="tools" name="Tools" description="Small helpers."/>
			</features>
		</feature>
	</features>"""


def test_feature_tree_shows_the_engine_rules(prefix, tmp_path):
    run = Run(prefix, tmp_path, "feature-rules")
    run.project.edit(r"</features>\s*</kyproject>", EXTRAS + "\n</kyproject>")
    trees = []

    def drive(d):
        d.find()
        for title in ("Welcome", "Install folder"):
            d.wait_page(title)
            d.click("Next >")
        page = d.wait_page("Features")
        trees.append(page.tree())
        for item, expected in [("Tools", {"Tools": 1, "Extras": 3}),
                               ("Documentation", {"Documentation": 1, "Samples": 1, "Extras": 1}),
                               ("Samples", {"Samples": 2, "Documentation": 2, "Extras": 3})]:
            d.tree(item)
            page = d.wait_for(lambda p: all(p.tree()[k] == v for k, v in expected.items()), f"{item} switched")
            trees.append(page.tree())
        page = run.shot(d, page, "features")
        assert page.text(3071) == "Examples that use the manual."  # the selected feature's description
        d.click("Next >")
        d.wait_page("Ready to install")
        d.click("Cancel")

    run.run(drive, rules=[(CANCEL_BOX, "yes")])
    assert trees == [
        {"Program": 4, "Documentation": 2, "Extras": 2, "Samples": 2, "Tools": 2},
        {"Program": 4, "Documentation": 2, "Extras": 3, "Samples": 2, "Tools": 1},
        {"Program": 4, "Documentation": 1, "Extras": 1, "Samples": 1, "Tools": 1},
        {"Program": 4, "Documentation": 2, "Extras": 3, "Samples": 2, "Tools": 1}]
    assert run.problems == []
