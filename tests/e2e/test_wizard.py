"""The wizard played by the scripted test plug-in: events, commands and the run's order."""
import sys
from pathlib import Path

import pytest

import snapshot
from kyproject import Project
from winehost import ROOT

sys.path.insert(0, str(ROOT / "tests" / "plugin"))
from scripted_log import read_log  # noqa: E402

SETUP = "C:\\pkg\\setup.exe"

# The events of a first installation of hello, in order (without the progress events): the
# programs before the dialogs, the dialogs, then the passes of the installation (programs
# before the installation, the five files of the two components, servers, registry, INI
# entries, fonts, shortcuts, programs after the installation), the dialogs after it and the end.
INSTALL_PASSES = (["EV_BEFOREPROCESSITEMS", "EV_AFTERPROCESSITEMS", "EV_BEFOREPROCESSITEMS"]
                  + ["EV_BEFOREPROCESSITEM", "EV_AFTERPROCESSITEM"] * 5
                  + ["EV_AFTERPROCESSITEMS"] + ["EV_BEFOREPROCESSITEMS", "EV_AFTERPROCESSITEMS"] * 6)
FIRST_RUN = (["EV_LOAD", "EV_LANGUAGECHANGED", "EV_FEATURESTATECHANGED", "EV_FEATURESTATECHANGED",
              "EV_SELECTINSTALLMODE", "EV_CHECKLAUNCHCONDITIONS", "EV_CHECKGLOBALCONDITIONS", "EV_START",
              "EV_BEFOREPROCESSITEMS", "EV_AFTERPROCESSITEMS", "EV_SHOWDIALOGS", "EV_BEFOREINSTALL"] + INSTALL_PASSES
             + ["EV_AFTERINSTALL", "EV_SHOWDIALOGS", "EV_FINISH", "EV_UNLOAD"])
HELLO = "C:\\Program Files\\Hello"


class Wizard:
    """Builds hello with scripted plug-ins, runs it and reads the plug-ins' logs."""

    def __init__(self, prefix, tmp_path):
        self.prefix = prefix
        self.tmp = tmp_path
        self.project = Project(tmp_path / "hello")
        self.logs = {}

    def plugin(self, plugin_id, rules, package="setup", pluginfo=None):
        log = f"C:\\test\\{plugin_id}.log"
        self.logs[plugin_id] = self.prefix.host(log)
        self.project.add_scripted_plugin(plugin_id, f'<log file="{log}"/>{rules}', package, pluginfo)

    def stage(self, out_files=None):
        """Builds the setup and puts it (and the plug-ins' log folder) into the prefix."""
        out = self.project.build(self.tmp / "out")
        for f in out.iterdir():
            if out_files is None or f.name in out_files:
                self.prefix.install_file(f, "C:\\pkg\\" + f.name)
        (self.prefix.drive_c / "test").mkdir(exist_ok=True)
        for log in self.logs.values():
            log.unlink(missing_ok=True)

    def run(self, args=(), out_files=None, **kw):
        self.stage(out_files)
        return self.prefix.run(SETUP, args, **kw)

    def log(self, plugin_id):
        path = self.logs[plugin_id]
        return read_log(path) if path.exists() else []

    def names(self, plugin_id, announcements=False):
        """The names of the messages the plug-in got; the function announcements
        (EV_FUNCTIONREGISTERED, one per function of the evaluator) and the progress events
        only when asked for."""
        return [m["name"] for m in self.log(plugin_id)
                if announcements or m["name"] not in ("EV_FUNCTIONREGISTERED", "EV_INSTALLPROGRESS")]


@pytest.fixture
def wizard(prefix, tmp_path):
    w = Wizard(prefix, tmp_path)
    yield w
    for f in (prefix.drive_c / "pkg").glob("*"):
        f.unlink()
    # what a successful run installed (the tests share the module's prefix)
    import shutil
    shutil.rmtree(prefix.host(HELLO), ignore_errors=True)


def sent(message, command):
    """The commands a logged message sent: dicts of name, params, answer and results."""
    return [c for c in message["sent"] if c["name"] == command]


def test_event_order_of_a_first_installation(wizard):
    wizard.plugin("scripted_a", "")
    r = wizard.run()
    assert r.exit_code == 0 and r.boxes == []
    assert wizard.names("scripted_a") == FIRST_RUN
    # every function of the evaluator is announced once, after the initial selection
    everything = wizard.names("scripted_a", announcements=True)
    first = everything.index("EV_FUNCTIONREGISTERED")
    count = everything.count("EV_FUNCTIONREGISTERED")
    assert everything[first - 1] == "EV_FEATURESTATECHANGED" and everything[first + count] == "EV_SELECTINSTALLMODE"
    announced = [m["params"] for m in wizard.log("scripted_a") if m["name"] == "EV_FUNCTIONREGISTERED"]
    assert [("s", "FileExists"), ("i", 1)] in announced and len({tuple(p) for p in announced}) == count > 50
    log = [m for m in wizard.log("scripted_a") if m["name"] != "EV_FUNCTIONREGISTERED"]
    assert log[1]["params"] == [("s", "ENU")]
    finish = next(m for m in log if m["name"] == "EV_FINISH")
    assert finish["params"] == [("b", True)]  # EV_FINISH reports success
    installed = wizard.prefix.host(HELLO)
    assert (installed / "hello.txt").read_bytes() == (ROOT / "examples" / "hello" / "files" / "core" /
                                                      "hello.txt").read_bytes()
    assert (installed / "Docs" / "manual.txt").exists() and (installed / "bin" / "hello.cmd").exists()


def test_vetoed_dialogs_leave_nothing_behind(wizard):
    wizard.plugin("scripted_a", '<on event="EV_SHOWDIALOGS" p0="0" answer="1"/>')
    r = wizard.run()
    assert r.exit_code == -1 and r.boxes == []
    names = wizard.names("scripted_a")
    assert names[-3:] == ["EV_SHOWDIALOGS", "EV_FINISH", "EV_UNLOAD"]  # no installation, no rollback
    assert not (wizard.prefix.drive_c / "Program Files" / "Hello").exists()


def test_package_missing_after_the_dialogs_leaves_no_log(wizard):
    wizard.plugin("scripted_a", "")
    wizard.run(out_files={"setup.exe"})
    assert "EV_ABORTINSTALL" in wizard.names("scripted_a")
    # the language was written into the install log's cache, never to the disk
    assert not (wizard.prefix.drive_c / "Program Files" / "Hello").exists()


# What the test itself puts into the prefix: the setup and the plug-ins' logs.
STAGED = ("pkg/*", "test/*")


def test_failed_run_without_rollback_keeps_its_install_log(wizard):
    """With DisableRollback the changes of a failed run stay, and so does the install log that
    lets the uninstaller remove them (here the run's language, all that was logged before a
    plug-in stopped the installation at its start)."""
    wizard.project.add_variable("DisableRollback", "1")
    wizard.plugin("scripted_a", '<on event="EV_BEFOREINSTALL" answer="1"/>')
    wizard.stage()
    before = snapshot.take(wizard.prefix)
    try:
        r = wizard.run()
        assert r.exit_code == -1
        assert "EV_ROLLBACK" not in wizard.names("scripted_a")
        log = wizard.prefix.drive_c / "Program Files" / "Hello" / "install.log"
        assert log.exists(), "the install log was dropped"
        assert b"[InstallLanguage]" in log.read_bytes() and b"LangID=ENU" in log.read_bytes()
        snapshot.assert_same(before, snapshot.take(wizard.prefix),
                             ignore=STAGED + ("Program Files/Hello/", "Program Files/Hello/install.log"))
    finally:
        import shutil
        shutil.rmtree(wizard.prefix.drive_c / "Program Files" / "Hello", ignore_errors=True)


@pytest.mark.parametrize("event", ["EV_ROLLBACK", "EV_FINISH"])
def test_log_written_during_the_rollback_or_the_finish_is_dropped(wizard, event):
    """A run stopped at the start of its installation is rolled back; what a plug-in writes to
    the install log during EV_ROLLBACK or EV_FINISH makes no new log."""
    wizard.plugin("scripted_a", '<on event="EV_BEFOREINSTALL" answer="1"/>'
                                f"""<on event="{event}"><calc expression="LogOperation('Late', 'Key', 'Value')"/></on>""")
    wizard.stage()
    before = snapshot.take(wizard.prefix)
    r = wizard.run()
    assert r.exit_code == -1
    assert "EV_ROLLBACK" in wizard.names("scripted_a")
    assert not (wizard.prefix.drive_c / "Program Files" / "Hello").exists()
    snapshot.assert_same(before, snapshot.take(wizard.prefix), ignore=STAGED)


def test_wizard_sets_the_folder_and_the_features(wizard):
    wizard.plugin("scripted_a", """
        <on event="EV_SHOWDIALOGS" p0="0">
          <setvar name="InstallPath" value="C:\\Demo"/>
          <setfeature id="documentation" state="0"/>
          <setfeature id="program" state="0"/>
        </on>
        <on event="EV_FINISH">
          <getvar name="InstallPath"/>
          <send message="CM_GETFEATURESTATE"><str value="documentation"/></send>
          <send message="CM_GETFEATURESTATE"><str value="program"/></send>
        </on>""")
    wizard.run()
    show = next(m for m in wizard.log("scripted_a") if m["name"] == "EV_SHOWDIALOGS")
    answers = [c["answer"] for c in sent(show, "CM_SETFEATURESTATE")]
    assert answers == [0, -1]  # the required feature cannot be switched off
    finish = next(m for m in wizard.log("scripted_a") if m["name"] == "EV_FINISH")
    assert sent(finish, "CM_GETVARIABLE")[0]["result"] == [("s", "C:\\Demo")]
    assert [c["answer"] for c in sent(finish, "CM_GETFEATURESTATE")] == [0, 1]


def test_two_plugins_and_the_first_nonzero_answer(wizard):
    wizard.plugin("scripted_a", '<on event="EV_CHECKGLOBALCONDITIONS" answer="0"/>')
    wizard.plugin("scripted_b", '<on event="EV_CHECKGLOBALCONDITIONS" answer="7"/>')
    r = wizard.run()
    assert r.exit_code == -1
    # b vetoes the global conditions: no EV_START, so no EV_FINISH either
    for plugin in ("scripted_a", "scripted_b"):
        names = wizard.names(plugin)
        assert names[-2:] == ["EV_CHECKGLOBALCONDITIONS", "EV_UNLOAD"], names
        assert "EV_START" not in names and "EV_FINISH" not in names
    # unloaded from the last: b's EV_UNLOAD is written before a's
    a, b = wizard.logs["scripted_a"].stat().st_mtime_ns, wizard.logs["scripted_b"].stat().st_mtime_ns
    assert b <= a


def test_exception_in_a_plugin_gives_one_warning(wizard):
    wizard.plugin("scripted_a", '<on event="EV_START"><raise/></on>')
    wizard.plugin("scripted_b", "")
    r = wizard.run()
    assert [(b.caption, b.text, b.icon) for b in r.boxes] == [
        ("Warning!", "Scripted test plug-in scripted_a plugin raised exception on event EV_START", "error")]
    # the box asked the plug-ins for its owner window; delivery of EV_START stopped at a
    assert "CM_GETACTIVEWINDOW" in wizard.names("scripted_a")
    assert "EV_START" not in wizard.names("scripted_b")


def test_boxes_are_shown_when_the_active_window_is_no_window(wizard):
    """The owner of a box is asked for when it is shown; a handle that is no window (a wizard
    window closed since) means no owner, and the box still appears."""
    wizard.plugin("scripted_a", '<on event="CM_GETACTIVEWINDOW" answer="0x7FFF0BAD"/>'
                                '<on event="EV_LANGUAGECHANGED" times="1"><raise/></on>'
                                """<on event="EV_START"><calc expression="MessageBox('Asked', 'Go on?', 1, 1)"/></on>""")
    r = wizard.run(out_files={"setup.exe"}, rules=[("Asked|", "yes")])
    assert [(b.caption, b.text) for b in r.boxes] == [
        ("Warning!", "Scripted test plug-in scripted_a plugin raised exception on event EV_LANGUAGECHANGED"),
        ("Asked", "Go on?"),
        ("File not found", 'The package file "docs.kyp" was not found.')]
    start = next(m for m in wizard.log("scripted_a") if m["name"] == "EV_START")
    assert [c["result"] for c in sent(start, "CM_CALCEXPRESSION")] == [[("s", "1")]]


@pytest.mark.parametrize("version,accepted", [("0x00040000", True), ("0x00040001", False)])
def test_plugin_refused_by_engine_version(wizard, version, accepted):
    wizard.plugin("scripted_a", "", pluginfo=f"engine={version}\n")
    wizard.plugin("scripted_b", "")
    r = wizard.run()
    if accepted:
        assert wizard.names("scripted_a") == FIRST_RUN and r.boxes == []
    else:
        # nothing serves the element: loading stops before the next plug-in
        assert [(b.caption, b.text, b.icon) for b in r.boxes] == [
            ("Error", 'Cannot load "scripted_a" plug-in.', "error")]
        assert wizard.names("scripted_a") == [] and wizard.names("scripted_b") == []


def test_launch_condition_failing_before_start(wizard):
    wizard.project.add_launch_condition("%OS64% = 5", "Needs %AppName% [FeatureDocs]")
    wizard.plugin("scripted_a", "")
    r = wizard.run()
    assert [b.text for b in r.boxes] == ["Needs Hello Documentation"]
    names = wizard.names("scripted_a")
    assert "EV_START" not in names and "EV_CHECKLAUNCHCONDITIONS" not in names and "EV_FINISH" not in names


@pytest.mark.parametrize("lang,auto,expected", [("de_DE.UTF-8", "1", "DEU"), ("de_DE.UTF-8", "0", "ENU"),
                                                ("en_US.UTF-8", "1", "ENU"), ("fr_FR.UTF-8", "1", "ENU")])
def test_language_chosen_from_the_user_language(wizard, lang, auto, expected):
    wizard.project.add_variable("AutoSelectLanguage", auto)
    wizard.plugin("scripted_a", "")
    wizard.run(env={"LANG": lang, "LC_ALL": lang})
    changed = [m["params"] for m in wizard.log("scripted_a") if m["name"] == "EV_LANGUAGECHANGED"]
    assert changed == [[("s", expected)]]


def test_languages_walked_once(wizard):
    wizard.plugin("scripted_a", '<on event="EV_START"><walk command="CM_GETLANGUAGE"/></on>')
    wizard.run(env={"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"})
    start = next(m for m in wizard.log("scripted_a") if m["name"] == "EV_START")
    walked = [c["result"][0] for c in sent(start, "CM_GETLANGUAGE")]
    assert walked == [("s", "ENU"), ("s", "DEU")]


def test_missing_secondary_package_supplied_by_a_plugin(wizard):
    (wizard.prefix.drive_c / "other").mkdir(exist_ok=True)
    wizard.plugin("scripted_a", '<on event="EV_GETPACKAGE" answer="1"><result str="C:\\other"/></on>')
    out = wizard.project.build(wizard.tmp / "out")
    wizard.prefix.install_file(out / "docs.kyp", "C:\\other\\docs.kyp")
    r = wizard.run(out_files={"setup.exe"})
    log = wizard.log("scripted_a")
    asked = [m["params"] for m in log if m["name"] == "EV_GETPACKAGE"]
    assert asked == [[("s", "docs.kyp"), ("s", "C:\\pkg\\")]]
    assert "EV_ABORTINSTALL" not in [m["name"] for m in log]
    assert r.boxes == []


def test_missing_secondary_package_not_supplied(wizard):
    wizard.plugin("scripted_a", "")
    r = wizard.run(out_files={"setup.exe"})
    assert [(b.caption, b.text) for b in r.boxes] == [("File not found", 'The package file "docs.kyp" was not found.')]
    assert "EV_ABORTINSTALL" in wizard.names("scripted_a")


def test_missing_package_text_is_formatted_before_it_is_substituted(wizard):
    """Strings.22 gets the file name for its %s first; project variables after the %s are
    substituted afterwards."""
    languages = wizard.project.folder / "languages.xml"
    original = languages.read_text(encoding="cp1252")
    text = original.replace('value="The package file &#x22;%s&#x22; was not found."',
                        'value="Package file %s of %AppName% is missing."', 1)
    assert text != original
    languages.write_text(text, encoding="cp1252")
    wizard.plugin("scripted_a", "")
    r = wizard.run(out_files={"setup.exe"})
    assert [(b.caption, b.text) for b in r.boxes] == [("File not found", "Package file docs.kyp of Hello is missing.")]


def shared_log_plugins(wizard, rules_a="", rules_b=""):
    """Two plug-ins writing one log, so that the order between them shows."""
    log = "C:\\test\\both.log"
    for plugin_id, rules in (("scripted_a", rules_a), ("scripted_b", rules_b)):
        wizard.project.add_scripted_plugin(plugin_id, f'<log file="{log}"/>{rules}')
    wizard.logs["both"] = wizard.prefix.host(log)


def test_plugin_refusing_load_is_not_unloaded_and_its_number_is_reused(wizard):
    shared_log_plugins(wizard, rules_a='<on event="EV_LOAD" answer="1"/>')
    wizard.run()
    log = [m for m in wizard.log("both") if m["name"] not in ("EV_FUNCTIONREGISTERED", "EV_INSTALLPROGRESS")]
    a = [m for m in log if m["plugin"] == "scripted_a"]
    assert [m["name"] for m in a] == ["EV_LOAD"]  # no EV_UNLOAD after the refusal
    b = [m for m in log if m["plugin"] == "scripted_b"]
    assert a[0]["id"] == 1 and {m["id"] for m in b} == {1}
    assert [m["name"] for m in b] == FIRST_RUN


def test_plugins_unloaded_from_the_last(wizard):
    shared_log_plugins(wizard)
    wizard.run()
    unloads = [m["plugin"] for m in wizard.log("both") if m["name"] == "EV_UNLOAD"]
    assert unloads == ["scripted_b", "scripted_a"]
    loads = [m["plugin"] for m in wizard.log("both") if m["name"] == "EV_LOAD"]
    assert loads == ["scripted_a", "scripted_b"]


def test_debug_dll_and_a_folder_whose_first_library_names_no_element(wizard):
    from winehost import WIN32_BIN
    # a library beside scripted_a that names no plug-in element (and sorts first)
    wizard.plugin("scripted_a", "")
    import shutil
    shutil.copy2(WIN32_BIN / "kyscripted.dll", wizard.project.folder / "plugins" / "scripted_a" / "aaa_other.dll")
    # and a plug-in loaded from outside the package, named by its element
    wizard.prefix.install_file(WIN32_BIN / "kyscripted.dll", "C:\\debug\\scripted_d.dll")
    wizard.logs["scripted_d"] = wizard.prefix.host("C:\\test\\scripted_d.log")
    wizard.project.edit(r'<plugin id="scripted_a">',
                        '<plugin id="scripted_d" debugdll="C:\\\\debug\\\\scripted_d.dll"><customconfig>'
                        '<log file="C:\\\\test\\\\scripted_d.log"/></customconfig></plugin><plugin id="scripted_a">')
    r = wizard.run()
    assert r.boxes == []
    assert wizard.names("scripted_d") == FIRST_RUN
    assert wizard.names("scripted_a") == FIRST_RUN
    assert wizard.log("scripted_d")[0]["id"] == 1 and wizard.log("scripted_a")[0]["id"] == 2


def test_commands_round_trip(wizard):
    wizard.plugin("scripted_a", """
        <on event="EV_LOAD">
          <send message="CM_REGISTERFUNCTION"><str value="Greet"/><int value="1"/></send>
          <send message="CM_REGISTERFUNCTION"><str value="Greet"/><int value="1"/></send>
        </on>
        <on event="EV_CALCFUNCTION" p1="Greet" answer="1"><result str="Hello {p4}"/></on>
        <on event="EV_START">
          <calc expression="Greet('World')"/>
          <calcbool expression="2 > 1"/>
          <script><actions><return expression="6 * 7"/></actions></script>
          <send message="CM_DELETELOGRECORD"><str value=""/><str value=""/></send>
          <setvar name="Chosen" value="%AppName% yes"/>
          <getvar name="Chosen"/>
        </on>""")
    wizard.run()
    log = wizard.log("scripted_a")
    load = log[0]
    assert [c["answer"] for c in sent(load, "CM_REGISTERFUNCTION")][1] == 0  # the second time: nothing added
    start = next(m for m in log if m["name"] == "EV_START")
    assert sent(start, "CM_CALCEXPRESSION")[0]["result"] == [("s", "Hello World")]
    assert sent(start, "CM_CALCBOOLEXPRESSION")[0]["answer"] == 1  # the answer carries the truth
    assert sent(start, "CM_CALCACTIONS")[0]["result"] == [("s", "42")]
    assert sent(start, "CM_DELETELOGRECORD")[0]["answer"] == 0
    assert sent(start, "CM_GETVARIABLE")[0]["result"] == [("s", "Hello yes")]
    registered = [m["params"] for m in log if m["name"] == "EV_FUNCTIONREGISTERED"]
    assert [("s", "Greet"), ("i", 1)] in registered


def test_plugin_of_a_further_package_works_in_its_package(wizard):
    wizard.plugin("scripted_a", "")
    wizard.project.edit(r'<package filename="docs" id="docs"/>',
                        '<package filename="docs" id="docs"><variables><var name="PackageTitle" '
                        'value="Documentation files"/></variables></package>')
    wizard.plugin("scripted_c", '<on event="EV_FINISH"><getvar name="PackageTitle"/><getvar name="AppName"/>'
                                '</on>', package="docs")
    wizard.run()
    finish = next(m for m in wizard.log("scripted_c") if m["name"] == "EV_FINISH")
    assert [c["result"] for c in sent(finish, "CM_GETVARIABLE")] == [[("s", "Documentation files")], [("s", "Hello")]]
    # loaded after the dialogs, behind the main package's plug-in
    assert wizard.log("scripted_c")[0]["id"] == 2
    # it sees only the dialogs after the installation
    shows = [m["params"] for m in wizard.log("scripted_c") if m["name"] == "EV_SHOWDIALOGS"]
    assert shows == [[("b", True)]]


def test_maintenance_run_takes_the_language_of_the_installation(wizard):
    import subprocess
    key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KypackHello"
    env = wizard.prefix.env
    for value, data in (("DisplayVersion", "1.0"), ("InstallLocation", "C:\\Inst")):
        subprocess.run(["wine", "reg", "add", key, "/v", value, "/d", data, "/f"], env=env, check=True,
                       capture_output=True)
    log = wizard.prefix.host("C:\\Inst\\install.log")
    log.parent.mkdir(parents=True, exist_ok=True)
    log.write_bytes(b"[InstallLanguage]\r\nLangID=DEU\r\n")
    try:
        wizard.plugin("scripted_a", '<on event="EV_SELECTINSTALLMODE"><getvar name="InstallMode"/>'
                                    '<getvar name="InstallPath"/></on>')
        wizard.run(["/u"])
        log_lines = wizard.log("scripted_a")
        changed = [m["params"] for m in log_lines if m["name"] == "EV_LANGUAGECHANGED"]
        assert changed == [[("s", "ENU")], [("s", "DEU")]]
        mode = next(m for m in log_lines if m["name"] == "EV_SELECTINSTALLMODE")
        assert [c["result"] for c in sent(mode, "CM_GETVARIABLE")] == [[("s", "1")], [("s", "C:\\Inst")]]
        # a maintenance run checks no launch conditions
        assert "EV_CHECKLAUNCHCONDITIONS" not in [m["name"] for m in log_lines]
    finally:
        subprocess.run(["wine", "reg", "delete", key, "/f"], env=env, capture_output=True)


def test_second_setup_loads_no_plugin_and_sends_no_finish(wizard):
    wizard.project.add_launch_condition("0", "Stop: first run")
    wizard.plugin("scripted_a", "")
    second = {}

    def run_second(box):
        second["result"] = wizard.prefix.run(SETUP)

    first = wizard.run(while_box=("Stop:", run_second))
    assert first.exit_code == -1 and second["result"].exit_code == -1
    assert [b.text for b in second["result"].boxes] == ["Another setup of Hello is running."]
    names = wizard.names("scripted_a")
    assert names.count("EV_LOAD") == 1  # only the first run loaded the plug-in
    assert "EV_FINISH" not in names


# The screen's facts asked of the system in the plug-in's own expressions: SM_CXSCREEN,
# SM_CYSCREEN, and BITSPIXEL times PLANES of the screen's device context.
SCREEN_DC = "CallDLL('user32.dll', 'GetDC', '0', 2, '0')"
SYSTEM_SCREEN = ("CallDLL('user32.dll', 'GetSystemMetrics', '0', 2, '0')",
                 "CallDLL('user32.dll', 'GetSystemMetrics', '0', 2, '1')",
                 f"CallDLL('gdi32.dll', 'GetDeviceCaps', '0', 2, {SCREEN_DC}, 2, '12')"
                 f" * CallDLL('gdi32.dll', 'GetDeviceCaps', '0', 2, {SCREEN_DC}, 2, '14')")


def test_screen_variables_on_every_path(wizard):
    """The screen variables, found out when first read, hold the screen's facts for a plug-in's
    variable reads, its text substitution and its expressions, also where the project and the
    command line set variables of the same names (the predefined value wins, as it always did);
    a value a plug-in stores afterwards replaces one."""
    wizard.project.add_variable("ScreenWidth", "1")
    system = "".join(f'<calc expression="{e}"/>' for e in SYSTEM_SCREEN)
    wizard.plugin("scripted_a", f"""
        <on event="EV_START">
          <getvar name="ScreenWidth"/><getvar name="ScreenHeight"/><getvar name="ScreenColorBits"/>
          <parse text="%ScreenWidth%x%ScreenHeight%x%ScreenColorBits%"/>
          <calc expression="GetVar('ScreenWidth') * 2"/>
          {system}
          <setvar name="ScreenColorBits" value="7"/><getvar name="ScreenColorBits"/>
        </on>
        <on event="EV_SHOWDIALOGS" p0="0" answer="1"/>""")
    wizard.run(["/s", "/var:ScreenHeight=2"])
    start = next(m for m in wizard.log("scripted_a") if m["name"] == "EV_START")
    calcs = [c["result"][0][1] for c in sent(start, "CM_CALCEXPRESSION")]
    width, height, bits = calcs[1:4]
    assert (width, height) == ("1024", "768")  # the harness's screen
    assert int(bits) >= 8
    assert [c["result"] for c in sent(start, "CM_GETVARIABLE")] == [
        [("s", width)], [("s", height)], [("s", bits)], [("s", "7")]]
    assert sent(start, "CM_PARSETEXT")[0]["result"] == [("s", f"{width}x{height}x{bits}")]
    assert calcs[0] == str(2 * int(width))


def test_common_controls_loaded_after_the_first_load_event(wizard):
    """The host loads the common controls for the plug-ins' windows once the first plug-in has
    answered EV_LOAD, before it receives anything else: the first event does not wait for the
    library (nor, under Wine, for the display driver it starts)."""
    missing = "CallDLL('kernel32.dll', 'GetModuleHandleA', '0', 4, 'comctl32.dll') = 0"
    wizard.plugin("scripted_a", f"""
        <on event="EV_LOAD"><calcbool expression="{missing}"/></on>
        <on event="EV_LANGUAGECHANGED"><calcbool expression="{missing}"/></on>
        <on event="EV_SELECTINSTALLMODE" answer="1"/>""")
    wizard.run(["/s"])
    log = wizard.log("scripted_a")
    assert [m["name"] for m in log[:2]] == ["EV_LOAD", "EV_LANGUAGECHANGED"]
    assert [sent(m, "CM_CALCBOOLEXPRESSION")[0]["answer"] for m in log[:2]] == [1, 0]


def test_variable_switch_without_equals_sign(wizard):
    wizard.project.add_variable("Flavour", "original")
    wizard.plugin("scripted_a", '<on event="EV_START"><getvar name="Flavour"/><getvar name="Other"/></on>')
    wizard.run(["/var:Flavour", "/var:=Other"])
    start = next(m for m in wizard.log("scripted_a") if m["name"] == "EV_START")
    assert [c["result"] for c in sent(start, "CM_GETVARIABLE")] == [[("s", "")], [("s", "")]]


def test_silent_settings_beside_the_setup(wizard):
    wizard.plugin("scripted_a", """<on event="EV_START"><getvar name="InstallPath"/>
        <send message="CM_GETFEATURESTATE"><str value="documentation"/></send>
        <send message="CM_GETFEATURESTATE"><str value="program"/></send></on>""")
    sss = wizard.prefix.host("C:\\pkg\\setup.sss")
    sss.parent.mkdir(parents=True, exist_ok=True)
    sss.write_bytes(b'<silentsettings>\r\n\t<variables>\r\n\t\t<var name="InstallPath" value="C:\\Silent"/>\r\n'
                    b'\t</variables>\r\n\t<features>\r\n\t\t<feature id="program"/>\r\n\t</features>\r\n'
                    b'</silentsettings>\r\n')
    wizard.run(["/var:InstallPath=C:\\FromCommandLine"])
    start = next(m for m in wizard.log("scripted_a") if m["name"] == "EV_START")
    # the command line wins over the silent settings; the features follow the file
    assert sent(start, "CM_GETVARIABLE")[0]["result"] == [("s", "C:\\FromCommandLine")]
    assert [c["answer"] for c in sent(start, "CM_GETFEATURESTATE")] == [0, 1]


def test_maintenance_forbidden_by_the_package(wizard):
    import subprocess
    key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KypackHello"
    env = wizard.prefix.env
    subprocess.run(["wine", "reg", "add", key, "/v", "DisplayVersion", "/d", "1.0", "/f"], env=env, check=True,
                   capture_output=True)
    try:
        wizard.project.add_variable("DisableAddRemove", "1")
        wizard.plugin("scripted_a", "")
        r = wizard.run(["/c"])
        assert [(b.caption, b.text, b.icon) for b in r.boxes] == [
            ("Hello", "Unable to enter maintenance mode due to installation package's limitations.", "information")]
        names = wizard.names("scripted_a")
        assert "EV_SELECTINSTALLMODE" in names and "EV_START" not in names
    finally:
        subprocess.run(["wine", "reg", "delete", key, "/f"], env=env, capture_output=True)


def test_64bit_setup_on_a_64bit_system(prefix64, tmp_path):
    """Setup64bit switches the registry to the 64-bit view: the 64-bit program folder."""
    w = Wizard(prefix64, tmp_path)
    w.project.add_variable("Setup64bit", "1")
    w.plugin("scripted_a", '<on event="EV_START"><getvar name="OS64"/><getvar name="ProgramFiles"/></on>')
    r = w.run()
    assert r.boxes == []
    start = next(m for m in w.log("scripted_a") if m["name"] == "EV_START")
    assert [c["result"] for c in sent(start, "CM_GETVARIABLE")] == [[("s", "1")], [("s", "C:\\Program Files")]]


def _before_dialogs_programs(wizard, items):
    """The test program in C:\\test and run-apps of the core component (XML of runapp elements)."""
    from winehost import WIN32_BIN
    wizard.prefix.install_file(WIN32_BIN / "kyrunapp.exe", "C:\\test\\kyrunapp.exe")
    record = wizard.prefix.host("C:\\test\\rec.txt")
    record.unlink(missing_ok=True)
    escaped = items.replace("\\", "\\\\")
    wizard.project.edit(r"(?s)(<component id=\"core\"[^>]*>\s*<files>.*?</files>)", rf"\1<runapps>{escaped}</runapps>")
    return record


def test_programs_before_the_dialogs_run_between_the_pass_events(wizard):
    record = _before_dialogs_programs(wizard, (
        '<runapp cmdline="C:\\test\\kyrunapp.exe" arg="--record C:\\test\\rec.txt %AppName%" workdir="C:\\test" '
        'whenstart="before_dialogs" msg="First"/>'
        '<runapp cmdline="C:\\test\\kyrunapp.exe" arg="--record C:\\test\\rec.txt late" whenstart="after_install"/>'
        '<runapp cmdline="C:\\test\\kyrunapp.exe" arg="--record C:\\test\\rec.txt checked --exit 3" '
        'workdir="C:\\" whenstart="before_dialogs" flags="check_exitcode"/>'
        '<runapp cmdline="C:\\test\\kyrunapp.exe" arg="--record C:\\test\\rec.txt never" whenstart="before_dialogs"/>'))
    wizard.plugin("scripted_a", "")
    r = wizard.run()
    assert r.exit_code == -1 and r.boxes == []
    assert record.read_text().splitlines() == [
        'C:\\test|"C:\\test\\kyrunapp.exe" --record C:\\test\\rec.txt Hello',
        'C:\\|"C:\\test\\kyrunapp.exe" --record C:\\test\\rec.txt checked --exit 3']
    log = [m for m in wizard.log("scripted_a") if m["name"] != "EV_FUNCTIONREGISTERED"]
    start = [m["name"] for m in log].index("EV_START")
    assert [(m["name"], m["params"]) for m in log[start + 1:]] == [
        ("EV_BEFOREPROCESSITEMS", [("i", 6)]),
        ("EV_BEFOREPROCESSITEM", [("i", 6), ("s", "C:\\test\\kyrunapp.exe"),
                                  ("s", "--record C:\\test\\rec.txt Hello"), ("s", "C:\\test"), ("i", 0),
                                  ("s", "First"), ("i", 4)]),
        ("EV_AFTERPROCESSITEM", [("i", 6), ("s", "C:\\test\\kyrunapp.exe"),
                                 ("s", "--record C:\\test\\rec.txt Hello"), ("s", "C:\\test"), ("i", 0),
                                 ("s", "First"), ("i", 4)]),
        ("EV_BEFOREPROCESSITEM", [("i", 6), ("s", "C:\\test\\kyrunapp.exe"),
                                  ("s", "--record C:\\test\\rec.txt checked --exit 3"), ("s", "C:\\"), ("i", 0),
                                  ("s", ""), ("i", 4)]),
        # the checked program failed: the pass ends, the run stops before the dialogs
        ("EV_AFTERPROCESSITEMS", [("i", 6)]),
        ("EV_FINISH", [("b", False)]),
        ("EV_UNLOAD", [])]


def test_a_plugin_can_skip_the_programs_before_the_dialogs(wizard):
    record = _before_dialogs_programs(wizard, (
        '<runapp cmdline="C:\\test\\kyrunapp.exe" arg="--record C:\\test\\rec.txt x" whenstart="before_dialogs"/>'))
    wizard.plugin("scripted_a", '<on event="EV_BEFOREPROCESSITEMS" p0="6" answer="1"/>')
    wizard.run()
    assert not record.exists()
    names = wizard.names("scripted_a")
    assert names[names.index("EV_START") + 1:names.index("EV_START") + 3] == ["EV_BEFOREPROCESSITEMS", "EV_SHOWDIALOGS"]
