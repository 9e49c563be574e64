"""The runtime's start-up and end under Wine, without a package appended."""
import re
import shutil

import pytest

from kyproject import Project
from winehost import WIN32_BIN, WIN64_BIN

SETUP = "C:\\pkg\\setup.exe"
WORK_NAME = re.compile(r"^[0-9A-V]{8}$")

INVALID_PACKAGE = ('Invalid package size!\r\rPackage "C:\\pkg\\setup.exe" has been corrupted, '
                   "installation impossible.")


def work_folders(folder):
    return sorted(p for p in folder.iterdir() if p.is_dir() and WORK_NAME.match(p.name)) if folder.exists() else []


def snapshot(folder, into):
    """Records the working folder found in folder while the runtime holds its box open."""
    def look(box):
        folders = work_folders(folder)
        assert len(folders) == 1, folders
        into["folder"] = folders[0]
        into["entries"] = {p.name: (None if p.is_dir() else p.read_bytes()) for p in folders[0].iterdir()}
    return look


@pytest.fixture(scope="module")
def setup(prefix):
    prefix.install_file(WIN32_BIN / "setup.exe", SETUP)
    return prefix


def test_without_package_shows_invalid_package_and_leaves_nothing(setup):
    before = work_folders(setup.temp)
    r = setup.run(SETUP)
    assert not r.timed_out
    assert r.exit_code == -1
    assert [(b.caption, b.text, b.icon) for b in r.boxes] == [("Invalid package", INVALID_PACKAGE, "error")]
    assert work_folders(setup.temp) == before


def test_working_folder_holds_the_extracted_helpers_while_running(setup):
    seen = {}
    r = setup.run(SETUP, while_box=("Invalid package", snapshot(setup.temp, seen)))
    assert r.exit_code == -1
    entries = seen["entries"]
    assert entries["unpack.dll"] == (WIN32_BIN / "unpack.dll").read_bytes()
    assert "comregc.exe" not in entries  # a 32-bit system gets no 64-bit helper
    subfolders = [name for name, content in entries.items() if content is None]
    assert len(subfolders) == 3 and all(WORK_NAME.match(name) for name in subfolders)
    assert not seen["folder"].exists()


@pytest.mark.parametrize("message,box", [("", None), ("Stopped by the launch condition.", "warning")],
                         ids=["no-box", "box"])
def test_the_hidden_main_window_is_made_when_something_needs_it(prefix, tmp_path, message, box):
    """A silent run that a launch condition stops without a box makes no window at all, not
    even the hidden main window; one that shows the condition's box has the hidden main window
    (made for the box, never shown) while the box is up."""
    project = Project(tmp_path / "hello")
    project.add_launch_condition("0", message)
    folder = "C:\\stopped-" + ("box" if box else "quiet")
    for f in project.build(tmp_path / "out").iterdir():
        prefix.install_file(f, folder + "\\" + f.name)
    r = prefix.run(folder + "\\setup.exe", ["/s"])
    assert r.exit_code == -1
    assert [(b.text, b.icon) for b in r.boxes] == ([(message, box)] if box else [])
    main_windows = [w for w in r.windows if w[1] == "OmbxMainWindow"]
    assert main_windows == ([("created", "OmbxMainWindow", "", "hidden")] if box else []), r.windows


@pytest.mark.parametrize("arg", ["/resume:C:\\Temp\\X", "-RESUME:\"C:\\Temp\\X\"", "/Resume:C:\\Temp\\X\\"])
def test_resume_without_saved_state(setup, arg):
    keep = setup.drive_c / "Temp" / "X" / "keep.txt"
    keep.parent.mkdir(parents=True, exist_ok=True)
    keep.write_text("mine")
    r = setup.run(SETUP, [arg])
    assert r.exit_code == -1
    assert [(b.caption, b.text, b.icon) for b in r.boxes] == [("Error", "Cannot resume installation.", "error")]
    # A folder named on the command line that holds no saved run is not ours to remove,
    # and the program started with it does not delete itself.
    assert keep.read_text() == "mine"
    assert setup.host(SETUP).exists()


def test_temp_path_equal_to_current_folder_moves_to_c_temp(setup):
    c_temp = setup.drive_c / "Temp"
    shutil.rmtree(c_temp, ignore_errors=True)
    seen = {}
    temp_as_windows = "C:\\users\\" + setup.user + "\\Temp"
    r = setup.run(SETUP, cwd=temp_as_windows, while_box=("Invalid package", snapshot(c_temp, seen)))
    assert r.exit_code == -1
    assert "unpack.dll" in seen["entries"]
    assert c_temp.is_dir() and work_folders(c_temp) == []


def test_64bit_system_gets_the_64bit_helper(prefix64):
    prefix64.install_file(WIN32_BIN / "setup.exe", SETUP)
    seen = {}
    r = prefix64.run(SETUP, while_box=("Invalid package", snapshot(prefix64.temp, seen)))
    assert r.exit_code == -1
    assert seen["entries"]["comregc.exe"] == (WIN64_BIN / "comregc.exe").read_bytes()
    assert seen["entries"]["unpack.dll"] == (WIN32_BIN / "unpack.dll").read_bytes()
    assert work_folders(prefix64.temp) == []


def pe_imports(image):
    """Lower-case names of the DLLs a PE image imports at load time."""
    import struct
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    count, opt_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
    dirs = pe + 24 + (96 if struct.unpack_from("<H", image, pe + 24)[0] == 0x10B else 112)
    rva = struct.unpack_from("<I", image, dirs + 8)[0]
    sections = [struct.unpack_from("<IIII", image, pe + 24 + opt_size + 40 * i + 8) for i in range(count)]

    def offset(r):
        return next(r - va + ptr for vs, va, rs, ptr in sections if va <= r < va + max(vs, rs))

    names, at = set(), offset(rva)
    while struct.unpack_from("<I", image, at + 12)[0]:
        o = offset(struct.unpack_from("<I", image, at + 12)[0])
        names.add(image[o:image.index(b"\0", o)].decode("ascii").lower())
        at += 20
    return names


def test_starts_without_the_common_controls_com_and_shell_libraries():
    """They are bound when first called (src/sys/lazyimports_win.cpp), so a start that never
    uses them does not load them; a call to a function of theirs missing from that list would
    put the library back into the import table."""
    imports = pe_imports((WIN32_BIN / "setup.exe").read_bytes())
    assert "kernel32.dll" in imports and "user32.dll" in imports
    assert not imports & {"comctl32.dll", "ole32.dll", "shell32.dll", "oleaut32.dll"}, sorted(imports)
