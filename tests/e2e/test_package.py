"""Setups built with kypack: the runtime prepares its packages and builds the model."""
import re
import threading

import pytest

from kyproject import Project, kypack
from winehost import WIN32_BIN

SETUP = "C:\\pkg\\setup.exe"
WORK_NAME = re.compile(r"^[0-9A-V]{8}$")
STOP_MESSAGE = "Stop: %AppName% [FeatureProgram] to %InstallPath%"


def work_folder(prefix):
    folders = [p for p in prefix.temp.iterdir() if p.is_dir() and WORK_NAME.match(p.name)]
    assert len(folders) == 1, folders
    return folders[0]


def snapshot(prefix, into):
    def look(box):
        root = work_folder(prefix)
        into.update({str(p.relative_to(root)).replace("/", "\\"): (None if p.is_dir() else p.read_bytes())
                     for p in root.rglob("*")})
    return look


def install(prefix, out):
    for f in out.iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)


@pytest.fixture(scope="module")
def stopped_setup(tmp_path_factory):
    """examples/hello with a launch condition that stops the run with a substituted message."""
    project = Project(tmp_path_factory.mktemp("p") / "hello")
    project.add_launch_condition("0", STOP_MESSAGE)
    return project


@pytest.mark.parametrize("options", [(), ("--password", "s3cret", "--scramble"), ("--cab-size", "3000")],
                         ids=["plain", "password-scrambled", "cabinet-set"])
def test_runtime_prepares_the_main_package_and_reads_the_model(prefix, stopped_setup, tmp_path, options):
    out = stopped_setup.build(tmp_path / "out", *options)
    install(prefix, out)
    seen = {}
    r = prefix.run(SETUP, while_box=("Stop:", snapshot(prefix, seen)))
    assert r.exit_code == -1
    # Variables of the main database, the shared language table and the folder variables.
    assert [(b.caption, b.text, b.icon) for b in r.boxes] == [
        ("Hello", "Stop: Hello Program to C:\\Program Files\\Hello", "warning")]
    # The preparation entries, byte for byte as kypack extracts them.
    extracted = tmp_path / "x"
    kypack("extract", out / "setup.exe", "-o", extracted, *(options[:2] if "--password" in options else ()))
    prepared = {k[len("setup\\"):]: v for k, v in seen.items() if k.startswith("setup\\") and v is not None}
    expected = {str(p.relative_to(extracted)).replace("/", "\\"): p.read_bytes()
                for p in extracted.rglob("*") if p.is_file() and not str(p.relative_to(extracted)).startswith("data")}
    assert prepared == expected
    assert {"maindb", "packagedb", "languages", "splash.bmp"} <= set(prepared)
    # The runtime part of the setup, for the resume and the uninstaller.
    runtime = (WIN32_BIN / "setup.exe").read_bytes()
    assert seen["Resume.exe"] == runtime
    assert seen["unpack.dll"] == (WIN32_BIN / "unpack.dll").read_bytes()
    assert not any(p.is_dir() and WORK_NAME.match(p.name) for p in prefix.temp.iterdir())


def test_command_line_variables_and_trailing_variables(prefix, tmp_path):
    project = Project(tmp_path / "hello")
    project.add_launch_condition("0", "Edition=%Edition% Extra=%Extra% Path=%InstallPath%")
    out = project.build(tmp_path / "out", "--var", "Edition=Pro", "--var", "Extra=from package")
    install(prefix, out)
    r = prefix.run(SETUP, ["/var:Extra=from command line", "/var:InstallPath=C:\\Elsewhere", "/var:=ignored"])
    assert [b.text for b in r.boxes] == ["Edition=Pro Extra=from command line Path=C:\\Elsewhere"]


def test_language_follows_the_user_language(prefix, tmp_path):
    project = Project(tmp_path / "hello")
    project.add_launch_condition("0", "[FeatureDocs] %LangID%")
    out = project.build(tmp_path / "out")
    install(prefix, out)
    assert [b.text for b in prefix.run(SETUP).boxes] == ["Documentation ENU"]
    assert [b.text for b in prefix.run(SETUP, ["/var:LangID=DEU"]).boxes] == ["Dokumentation DEU"]


def test_damaged_package_is_refused(prefix, tmp_path):
    out = Project(tmp_path / "hello").build(tmp_path / "out")
    data = bytearray((out / "setup.exe").read_bytes())
    (out / "setup.exe").write_bytes(bytes(data[:-5]))  # truncated: the trailer is gone
    install(prefix, out)
    r = prefix.run(SETUP)
    assert r.exit_code == -1
    assert [(b.caption, b.text) for b in r.boxes] == [
        ("Invalid package", 'Invalid package size!\r\rPackage "C:\\pkg\\setup.exe" has been corrupted, '
                            "installation impossible.")]


def test_second_setup_of_the_same_product_stops(prefix, stopped_setup, tmp_path):
    out = stopped_setup.build(tmp_path / "out")
    install(prefix, out)
    second = {}

    def run_second(box):
        second["result"] = prefix.run(SETUP)

    first = prefix.run(SETUP, while_box=("Stop:", run_second))
    assert first.exit_code == -1
    r = second["result"]
    assert r.exit_code == -1
    assert [(b.caption, b.text, b.icon) for b in r.boxes] == [("Hello", "Another setup of Hello is running.", "warning")]


@pytest.mark.parametrize("name", ["..\\escaped.txt", "C:\\escaped.txt", "\\escaped.txt", "a\\..\\..\\escaped.txt"])
def test_entry_leaving_the_preparation_folder_is_refused(prefix, name):
    from kyproject import raw_package
    package = raw_package((WIN32_BIN / "setup.exe").read_bytes(), [("packagedb", b"x"), (name, b"escaped")])
    target = prefix.host(SETUP)
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(package)
    r = prefix.run(SETUP)
    assert r.exit_code == -1
    assert [b.text for b in r.boxes] == [
        "Cannot prepare main package.\rProbably corrupted package, incorrect TMP/TEMP variables or there is no "
        "execute permission for temporary folder."]
    assert not list(prefix.drive_c.rglob("escaped.txt"))
    assert not any(p.is_dir() and WORK_NAME.match(p.name) for p in prefix.temp.iterdir())


def test_hand_made_cabinet_with_safe_names_is_prepared(prefix):
    """The control for the refusals above: the same package with a safe name gets past the
    preparation and fails only on its (not encrypted) database."""
    from kyproject import raw_package
    package = raw_package((WIN32_BIN / "setup.exe").read_bytes(), [("packagedb", b"x"), ("sub\\fine.txt", b"ok")])
    target = prefix.host(SETUP)
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(package)
    r = prefix.run(SETUP)
    assert r.exit_code == -1
    # prepared, then stopped by the missing main database
    assert len(r.boxes) == 1
    assert r.boxes[0].text.startswith("Cannot read file") and r.boxes[0].text.endswith('\\setup\\maindb".')


@pytest.mark.parametrize("runtime_size", [0xFFFFFFF0, "file size + 1"])
def test_runtime_size_beyond_the_file_is_refused(prefix, tmp_path, runtime_size):
    """A trailer whose runtime part is longer than the file: refused with the resume box before
    anything that size is allocated (the copy streams, it never holds the runtime in memory)."""
    out = Project(tmp_path / "hello").build(tmp_path / "out")
    data = bytearray((out / "setup.exe").read_bytes())
    at = len(data) - 34
    size = len(data) + 1 if runtime_size == "file size + 1" else runtime_size
    data[at:at + 4] = size.to_bytes(4, "little")
    (out / "setup.exe").write_bytes(bytes(data))
    install(prefix, out)
    r = prefix.run(SETUP)
    assert r.exit_code == -1
    assert [(b.caption, b.text) for b in r.boxes] == [("Error", "Cannot prepare for resuming.")]
    assert not any(p.is_dir() and WORK_NAME.match(p.name) for p in prefix.temp.iterdir())
