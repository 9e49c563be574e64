"""The wizard played by the scripted test plug-in: events, commands and the run's order."""
import sys
from pathlib import Path

import pytest

from kyproject import Project
from winehost import ROOT

sys.path.insert(0, str(ROOT / "tests" / "plugin"))
from scripted_log import read_log  # noqa: E402

SETUP = "C:\\pkg\\setup.exe"

# The events of a first installation up to the installation step, in order.
FIRST_RUN = ["EV_LOAD", "EV_LANGUAGECHANGED", "EV_FEATURESTATECHANGED", "EV_FEATURESTATECHANGED",
             "EV_SELECTINSTALLMODE", "EV_CHECKLAUNCHCONDITIONS", "EV_CHECKGLOBALCONDITIONS", "EV_START",
             "EV_SHOWDIALOGS", "EV_FINISH", "EV_UNLOAD"]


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

    def run(self, args=(), out_files=None, **kw):
        out = self.project.build(self.tmp / "out")
        for f in out.iterdir():
            if out_files is None or f.name in out_files:
                self.prefix.install_file(f, "C:\\pkg\\" + f.name)
        (self.prefix.drive_c / "test").mkdir(exist_ok=True)
        for log in self.logs.values():
            log.unlink(missing_ok=True)
        return self.prefix.run(SETUP, args, **kw)

    def log(self, plugin_id):
        path = self.logs[plugin_id]
        return read_log(path) if path.exists() else []

    def names(self, plugin_id):
        return [m["name"] for m in self.log(plugin_id)]


@pytest.fixture
def wizard(prefix, tmp_path):
    w = Wizard(prefix, tmp_path)
    yield w
    for f in (prefix.drive_c / "pkg").glob("*"):
        f.unlink()


def sent(message, command):
    """The commands a logged message sent: dicts of name, params, answer and results."""
    return [c for c in message["sent"] if c["name"] == command]


def test_event_order_of_a_first_installation(wizard):
    wizard.plugin("scripted_a", "")
    r = wizard.run()
    assert r.exit_code == -1  # the installation step is not there yet
    assert wizard.names("scripted_a") == FIRST_RUN
    log = wizard.log("scripted_a")
    assert log[1]["params"] == [("s", "ENU")]
    assert log[-2]["params"] == [("b", False)]  # EV_FINISH reports failure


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
