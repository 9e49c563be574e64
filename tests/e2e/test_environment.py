"""The mode of a run and the machine's facts as the project sees them."""
import pytest

from kyproject import Project
from winehost import WinePrefix

SETUP = "C:\\pkg\\setup.exe"
UNINSTALL = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KypackHello"


@pytest.fixture(scope="module")
def facts_setup(prefix, tmp_path_factory):
    """A setup whose launch condition stops it with a message made of predefined variables."""
    project = Project(tmp_path_factory.mktemp("p") / "hello")
    project.add_launch_condition(
        "0", "OS=%OSVersion%/%OSPlatform%/%OS64% Mode=%InstallMode%/%MaintenanceMode% Installed=%AppInstalled% "
             "Silent=%SilentMode% Admin=%HasAdminRights% IE=%IEVersion% Office=%MSOfficeVersion% "
             "Params=%ParamStr% Windows=%Windows% Lang=%UserLangID% Desktop=%Desktop% AppData=%AppData% "
             "Shared=%CommonAppData% Screen=%ScreenWidth%x%ScreenHeight%")
    out = project.build(tmp_path_factory.mktemp("o"))
    for f in out.iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)
    return prefix


def facts(result):
    assert len(result.boxes) == 1, result.boxes
    return dict(part.split("=", 1) for part in result.boxes[0].text.split(" ") if "=" in part)


def reg(prefix, *args):
    import subprocess
    subprocess.run(["wine", "reg", *args, "/f"], env=prefix.env, check=True, capture_output=True)


def test_first_installation_facts(facts_setup):
    f = facts(facts_setup.run(SETUP, ["/s", "C:\\My Files"]))
    assert f["OS"] in {"XP/NT/0", "2K3/NT/0", "XP/NT/1", "2K/NT/0"}
    assert f["Mode"] == "0/0" and f["Installed"] == "0" and f["Silent"] == "1" and f["Admin"] == "1"
    assert f["Windows"] == "C:\\windows"
    assert f["Lang"] == "ENU"
    # the shell's folders and the screen, asked of the system when first read
    assert f["Desktop"] == f"C:\\users\\{facts_setup.user}\\Desktop"
    assert f["AppData"] == f"C:\\users\\{facts_setup.user}\\AppData\\Roaming"
    assert f["Shared"] == "C:\\ProgramData" and f["Screen"] == "1024x768"


@pytest.mark.parametrize("version,expected", [("nt40", "NT4/NT"), ("win2k", "2K/NT"), ("winxp", "XP/NT"),
                                               ("win2003", "2K3/NT"), ("win98", "98/9X")])
def test_reported_windows_versions(facts_setup, version, expected):
    reg(facts_setup, "add", "HKCU\\Software\\Wine\\AppDefaults\\setup.exe", "/v", "Version", "/d", version)
    try:
        assert facts(facts_setup.run(SETUP))["OS"].startswith(expected + "/")
    finally:
        reg(facts_setup, "delete", "HKCU\\Software\\Wine\\AppDefaults\\setup.exe")


def test_office_and_explorer_versions(facts_setup):
    for key in ("8.0", "9.0", "11.0", "Common"):
        reg(facts_setup, "add", f"HKLM\\SOFTWARE\\Microsoft\\Office\\{key}")
    reg(facts_setup, "add", "HKLM\\SOFTWARE\\Microsoft\\Internet Explorer", "/v", "Version", "/d", "6.0.2900.2180")
    f = facts(facts_setup.run(SETUP))
    assert f["Office"] == "11" and f["IE"] == "6.0"


@pytest.mark.parametrize("args,box", [(["/r"], True), (["/u"], True), (["/c"], True), (["/s", "/c"], False),
                                      (["/r", "/s"], False)])
def test_rejected_command_line_on_a_product_not_installed(facts_setup, args, box):
    r = facts_setup.run(SETUP, args)
    assert r.exit_code == -2
    # the language (and so the title) is not chosen yet
    expected = [("Error", "Incorrect command line options specified.", "error")] if box else []
    assert [(b.caption, b.text, b.icon) for b in r.boxes] == expected


def test_installed_product_of_another_version_counts_as_not_installed(facts_setup):
    reg(facts_setup, "add", UNINSTALL, "/v", "DisplayVersion", "/d", "0.9")
    reg(facts_setup, "add", UNINSTALL, "/v", "InstallLocation", "/d", "C:\\Old\\Hello")
    try:
        f = facts(facts_setup.run(SETUP))
        assert f["Mode"] == "0/0" and f["Installed"] == "1"
        assert facts_setup.run(SETUP, ["/u"]).exit_code == -2
    finally:
        reg(facts_setup, "delete", UNINSTALL)


def run_on_windows_version(prefix, project, tmp_path, version):
    """Builds the project and runs it with Wine reporting the given Windows version."""
    out = project.build(tmp_path / "out")
    for f in out.iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)
    reg(prefix, "add", "HKCU\\Software\\Wine\\AppDefaults\\setup.exe", "/v", "Version", "/d", version)
    try:
        return prefix.run(SETUP)
    finally:
        reg(prefix, "delete", "HKCU\\Software\\Wine\\AppDefaults\\setup.exe")


@pytest.mark.parametrize("version,variable,value,message", [
    ("win2k", "SupportedOS", "nt4,XP", "Hello cannot be installed on this version of Windows."),
    ("win2k", "MinOSVersion", "5.1", "Hello needs Windows 5.1 or later."),
    ("win98", "SupportedOS", "NT", "Hello cannot be installed on this version of Windows."),
    ("winxp", "Setup64bit", "1", "Hello cannot be installed on this version of Windows."),
])
def test_system_checks_before_the_start(prefix, tmp_path, version, variable, value, message):
    project = Project(tmp_path / "hello")
    project.add_variable(variable, value)
    r = run_on_windows_version(prefix, project, tmp_path, version)
    assert r.exit_code == -1
    assert [(b.caption, b.text, b.icon) for b in r.boxes] == [("Hello", message, "warning")]


@pytest.mark.parametrize("version,variable,value", [("win2k", "SupportedOS", "xp,2k"),
                                                    ("win2k", "MinOSVersion", "5.0.2195"),
                                                    ("win98", "MinOSVersion", "4.10.1998")])
def test_system_checks_passing(prefix, tmp_path, version, variable, value):
    project = Project(tmp_path / "hello")
    project.add_variable(variable, value)
    project.add_launch_condition("0", "passed the system checks")
    r = run_on_windows_version(prefix, project, tmp_path, version)
    assert [b.text for b in r.boxes] == ["passed the system checks"]
