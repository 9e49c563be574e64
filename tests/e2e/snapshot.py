"""Snapshots of a Wine prefix: the files under drive_c and the software registry.

A test of a failed, cancelled or uninstalled run takes one before and one after the run and
asserts that nothing differs that the product did not own:

    before = snapshot.take(prefix)
    ... run ...
    snapshot.assert_same(before, snapshot.take(prefix))

`assert_same` accepts `ignore` (glob patterns of paths or registry keys, case-insensitive) for
what the test itself left there on purpose; the difference is printed path by path.
"""
import fnmatch
import hashlib
import os
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

# Registry keys that Wine itself rewrites while programs run (its temporary system parameters,
# its random seed): never the product's. Keep these lists to what Wine is seen to change.
VOLATILE_KEYS = (
    r"HKEY_CURRENT_USER\Software\Wine\*",
    r"HKEY_LOCAL_MACHINE\Software\Wine\*",
    r"HKEY_LOCAL_MACHINE\Software\Microsoft\Cryptography\RNG*",
)

# Files that Wine keeps up to date on its own.
VOLATILE_FILES = ()

ROOTS = ("HKLM\\Software", "HKCU\\Software")


@dataclass
class Snapshot:
    files: dict = field(default_factory=dict)      # relative path -> (kind, size, digest)
    registry: dict = field(default_factory=dict)   # key -> {value name: data text}


def _digest(path):
    h = hashlib.blake2b(digest_size=16)
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def _files(drive_c):
    out = {}
    for root, dirs, names in os.walk(drive_c, followlinks=False):
        rel_root = os.path.relpath(root, drive_c)
        rel_root = "" if rel_root == "." else rel_root + "/"
        for d in dirs:
            full = os.path.join(root, d)
            out[rel_root + d + "/"] = ("link",) if os.path.islink(full) else ("dir",)
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(root, d))]
        for n in names:
            full = os.path.join(root, n)
            if os.path.islink(full):
                out[rel_root + n] = ("link", os.readlink(full))
                continue
            st = os.stat(full)
            out[rel_root + n] = ("file", st.st_size, _digest(full), bool(st.st_mode & 0o200))
    return out


def _parse_reg(text):
    """The keys and values of a `reg export` file (REGEDIT4 or version 5)."""
    keys, current, pending = {}, None, ""
    for raw in text.splitlines():
        line = pending + raw
        pending = ""
        if line.endswith("\\"):
            pending = line[:-1].lstrip() if pending else line[:-1]
            continue
        line = line.strip()
        if not line or line.startswith(";") or line.startswith("Windows Registry") or line == "REGEDIT4":
            continue
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            keys.setdefault(current, {})
        elif current is not None and "=" in line:
            if line.startswith("@="):
                name, data = "", line[2:]
            else:
                # "name"=data, the name quoted with \" and \\ escapes
                i, name_chars = 1, []
                while i < len(line) and line[i] != '"':
                    if line[i] == "\\" and i + 1 < len(line):
                        i += 1
                    name_chars.append(line[i])
                    i += 1
                name, data = "".join(name_chars), line[i + 2:]
            keys[current][name] = data
    return keys


def _registry(prefix):
    keys = {}
    with tempfile.TemporaryDirectory(dir=prefix.scratch) as tmp:
        for root in ROOTS:
            out = Path(tmp) / (root.split("\\")[0] + ".reg")
            subprocess.run(["wine", "reg", "export", root, _winpath(out), "/y"], env=prefix.env,
                           check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            raw = out.read_bytes()
            text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("latin-1")
            keys.update(_parse_reg(text))
    return keys


def _winpath(path):
    return "Z:" + str(path).replace("/", "\\")


def take(prefix):
    """A snapshot of the prefix (a winehost.WinePrefix) as it is now."""
    return Snapshot(files=_files(prefix.drive_c), registry=_registry(prefix))


def _matches(name, patterns):
    low = name.lower()
    return any(fnmatch.fnmatchcase(low, p.lower()) for p in patterns)


def differences(before, after, ignore=()):
    """Lines describing every difference, outside the volatile parts and `ignore`."""
    lines = []
    file_skip = VOLATILE_FILES + tuple(ignore)
    for path in sorted(set(before.files) | set(after.files)):
        if _matches(path, file_skip):
            continue
        a, b = before.files.get(path), after.files.get(path)
        if a is None:
            lines.append(f"file added:   {path}")
        elif b is None:
            lines.append(f"file removed: {path}")
        elif a != b:
            lines.append(f"file changed: {path} {a} -> {b}")
    key_skip = VOLATILE_KEYS + tuple(ignore)
    for key in sorted(set(before.registry) | set(after.registry), key=str.lower):
        if _matches(key, key_skip):
            continue
        a, b = before.registry.get(key), after.registry.get(key)
        if a is None:
            lines.append(f"key added:    {key} {b}")
        elif b is None:
            lines.append(f"key removed:  {key}")
        elif a != b:
            for name in sorted(set(a) | set(b)):
                if a.get(name) != b.get(name):
                    lines.append(f"value changed: {key} [{name!r}] {a.get(name)} -> {b.get(name)}")
    return lines


def assert_same(before, after, ignore=()):
    diff = differences(before, after, ignore)
    assert not diff, "the prefix differs:\n" + "\n".join(diff[:200])
