"""Hostile surroundings and hostile projects: libraries planted beside the setup, library calls
that would bring the setup down, a setup file named on the command line that is not there."""
import re
import shutil

import pytest

import snapshot
from installproject import InstallProject, random_files
from kyproject import Project
from winehost import WIN32_BIN

SETUP = "C:\\pkg\\setup.exe"
WORK_NAME = re.compile(r"^[0-9A-V]{8}$")
EVAL_ERROR = "Expression evaluation error"


def install(prefix, out):
    for f in out.iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)


def no_work_folder(prefix):
    return not any(p.is_dir() and WORK_NAME.match(p.name) for p in prefix.temp.iterdir())


@pytest.fixture
def clean_pkg(prefix):
    yield prefix
    for f in (prefix.drive_c / "pkg").glob("*"):
        f.unlink()


def stopped_by(tmp_path, condition, msg="Stop"):
    project = Project(tmp_path / "hello")
    # (the texts go through a regular-expression replacement: backslashes doubled)
    project.add_launch_condition(condition.replace("\\", "\\\\"), msg.replace("\\", "\\\\"))
    return project.build(tmp_path / "out")


def test_libraries_planted_beside_the_setup_are_never_loaded(clean_pkg, tmp_path):
    """sfc.dll and version.dll beside setup.exe (a downloads folder): neither runs in the setup.
    The same library loaded by its full path (CallDLL of the launch condition) shows that it
    would leave its mark."""
    prefix = clean_pkg
    out = stopped_by(tmp_path, "CallDLL('C:\\pkg\\planted.dll', 'SfcIsFileProtected', '0', 2, '0', 4, 'x') = 1",
                     "Stop: planted")
    install(prefix, out)
    for name in ("sfc.dll", "version.dll", "planted.dll"):
        prefix.install_file(WIN32_BIN / "planted.dll", "C:\\pkg\\" + name)
    marks = prefix.drive_c / "planted"
    before = snapshot.take(prefix)
    r = prefix.run(SETUP)
    assert [(b.caption, b.text) for b in r.boxes] == [("Hello", "Stop: planted")]
    assert r.exit_code == -1
    assert sorted(p.name for p in marks.iterdir()) == ["planted.dll.txt"]
    snapshot.assert_same(before, snapshot.take(prefix), ignore=("planted/", "planted/planted.dll.txt"))
    assert no_work_folder(prefix)
    for p in marks.iterdir():
        p.unlink()
    marks.rmdir()


def test_libraries_planted_beside_the_setup_stay_out_of_an_installation(clean_pkg, tmp_path):
    """An installation asks the system file protection library about every file it writes (the
    library is loaded then, at the first file) and reads versions: the planted copies beside
    the setup still never run, and the files arrive."""
    prefix = clean_pkg
    p = InstallProject(tmp_path, "KyPlantedInstall", "C:\\Inst\\Planted")
    files = random_files(7, 5, ["", "sub"])
    p.component("core", files, '<file id="all" src="*.*" dst="*.*"/>')
    p.write()
    p.project.add_scripted_plugin("wizard", '<log file="C:\\pkg\\wizard.log"/>')
    install(prefix, p.build())
    for name in ("sfc.dll", "version.dll"):
        prefix.install_file(WIN32_BIN / "planted.dll", "C:\\pkg\\" + name)
    marks = prefix.drive_c / "planted"
    r = prefix.run(SETUP, timeout=120)
    try:
        assert r.exit_code == 0, r.boxes
        assert r.boxes == []
        installed = prefix.host("C:\\Inst\\Planted")
        for rel, data in files.items():
            assert (installed / rel).read_bytes() == data, rel
        assert not marks.exists() or not any(marks.iterdir())
        assert no_work_folder(prefix)
    finally:
        shutil.rmtree(prefix.host("C:\\Inst\\Planted"), ignore_errors=True)


@pytest.mark.parametrize("case", ["text result of a number", "600000 parameters"])
def test_library_call_that_would_fault_gives_the_expression_box(clean_pkg, tmp_path, case):
    """A number returned where a text was promised, and more parameters than the stack takes:
    the expression-error box, then the run ends as a stopped one (its working folder removed),
    instead of the process dying."""
    prefix = clean_pkg
    if case == "text result of a number":
        call, reason = "CallDLL('kernel32.dll', 'GetCurrentProcessId', '1')", "Exception during CallDLL execution."
    else:
        call = "CallDLL('kernel32.dll', 'GetTickCount', '0'" + ", 2, 0" * 600000 + ")"
        reason = "Too many parameters in CallDLL"
    out = stopped_by(tmp_path, call + " = 'x'")
    install(prefix, out)
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, timeout=180)
    assert not r.timed_out
    assert r.exit_code == -1
    assert [b.caption for b in r.boxes] == [EVAL_ERROR]
    assert r.boxes[0].text.startswith(reason), r.boxes[0].text[:200]
    snapshot.assert_same(before, snapshot.take(prefix))
    assert no_work_folder(prefix)


def test_library_writing_a_path_into_a_short_variable(clean_pkg, tmp_path):
    """The buffer of a by-reference text has room for what a function writes (a path into a
    variable that held nothing), and the variable receives it up to its NUL."""
    prefix = clean_pkg
    out = stopped_by(tmp_path, "CallDLL('kernel32.dll', 'GetWindowsDirectoryA', '0', 5, 'KyWinDir', 2, '260') = 0",
                     "Stop: %KyWinDir%")
    install(prefix, out)
    r = prefix.run(SETUP)
    assert [(b.caption, b.text) for b in r.boxes] == [("Hello", "Stop: C:\\windows")]
    assert r.exit_code == -1


def test_missing_setup_file_named_on_the_command_line(clean_pkg, tmp_path):
    """"/exename:" naming a file that is not there: the box has the built-in English text (no
    language table is read yet)."""
    prefix = clean_pkg
    install(prefix, Project(tmp_path / "hello").build(tmp_path / "out"))
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, ["/exename:C:\\nowhere\\setup.exe"])
    assert [(b.caption, b.text) for b in r.boxes] == [("File not found", 'The package file "setup.exe" was not found.')]
    assert r.exit_code == -1
    snapshot.assert_same(before, snapshot.take(prefix))
    assert no_work_folder(prefix)
