"""scripts/layer-check on small source trees: what fails it and what it lets through."""
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(os.environ.get("KY_SOURCE_ROOT", pathlib.Path(__file__).resolve().parents[3]))
CHECK = ROOT / "scripts" / "layer-check"


def run_check(root):
    done = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout


# (file under src/, its include, the line the check prints or None when it passes)
CASES = [
    ("install/regpass_win.cpp", "sys/registry.h",
     "src/install/regpass_win.cpp:2: install code includes the system writer header sys/registry.h"),
    ("install/passes.h", "sys/shelllink.h",
     "src/install/passes.h:2: install code includes the system writer header sys/shelllink.h"),
    ("install/envpass_win.cpp", "install/envstore.h",
     "src/install/envpass_win.cpp:2: install code includes the system writer header install/envstore.h"),
    ("sys/registry.cpp", "model/database.h", "src/sys/registry.cpp:2: sys (layer 1) includes model/database.h (layer 5)"),
    # the read headers, the bridges and other layers' own use of the writers pass
    ("install/regpass_win.cpp", "sys/regquery.h", None),
    ("install/inipass_win.cpp", "sys/fileinfo.h", None),
    ("install/installsystem_win.cpp", "sys/registry.h", None),
    ("install/uninstallsystem_win.cpp", "sys/fileutils.h", None),
    ("install/envstore_win.cpp", "sys/environment.h", None),
    ("functions/registry_functions.cpp", "sys/registry.h", None),
]


@pytest.mark.parametrize("name,include,expected", CASES, ids=[f"{c[0]}<{c[1]}" for c in CASES])
def test_an_include(tmp_path, name, include, expected):
    path = tmp_path / "src" / name
    path.parent.mkdir(parents=True)
    path.write_text(f'// fixture\n#include "{include}"\n#include <string>\n')
    rc, out = run_check(tmp_path)
    if expected is None:
        assert rc == 0, out
        assert out.strip().endswith("layer check: passed"), out
    else:
        assert rc == 1, out
        assert out.splitlines()[0].startswith(expected), out
        assert "layer check: FAILED, 1 wrong include(s)" in out


def test_the_sources_pass():
    rc, out = run_check(ROOT)
    assert rc == 0, out
