"""What the lifecycle tests share: the product of three features (files, a shared file, registry
values, INI entries in a file that was there before, a shortcut, a path piece, programs recorded
for the uninstallation), its package built with a scripted wizard, the machine it goes onto, and
readers of the registry and of what the plug-in and the probe program recorded."""
import os
import subprocess
import sys

from installproject import LANGUAGES, write_tree
from kyproject import Project
from winehost import ROOT, WIN32_BIN, wait_for

sys.path.insert(0, str(ROOT / "tests" / "plugin"))
from scripted_log import read_log  # noqa: E402

SETUP = "C:\\pkg\\setup.exe"
WIZARD_LOG = "C:\\test\\wizard.log"
RECORD = "C:\\test\\rec.txt"
APP = "C:\\Inst\\Life"
KEY = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KyLifecycle"
USER_ENV = "HKEY_CURRENT_USER\\Environment"
SHARED_DLLS = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"
# A path list the user had before; the product adds its own piece and takes only that out again.
PATH_BEFORE = "C:\\Mine;C:\\Other"

PROJECT = r"""<kyproject version="1.0">
	<variables>
		<var name="AppID" value="KyLifecycle"/>
		<var name="AppName" value="Lifecycle Test"/>
		<var name="AppVersion" value="1.0"/>
		<var name="InstallPath" value="C:\Inst\Life"/>
		<var name="Uninstall" value="1"/>
		<var name="Probe" value="C:\test\kyrunapp.exe"/>
		<var name="Record" value="C:\test\rec.txt"/>
		<var name="KYLIFE_PATH" value="%InstallPath%\bin" type="envvar" flags="add_path"/>
		<var name="KYLIFE_HOME" value="%InstallPath%" type="envvar"/>
		<var name="DropFeature" value="C"/>
		<var name="AddFeature" value=""/>
	</variables>
	<packages>
		<package filename="setup" main="1"/>
	</packages>
	<components>
		<component id="core" name="Core">
			<files>
				<file id="all" src="*.*" dst="*.*"/>
				<file id="shared" src="shared\common.dll" dst="C:\Common Life\common.dll" flags="shared"/>
			</files>
			<registry>
				<reg id="text" key="HKCU\Software\KyLifecycle\Values" param="Text" value="%AppName%"/>
				<reg id="deep" key="HKCU\Software\KyLifecycle\Values\Deep\Deeper" param="Number" value="7" type="int"/>
			</registry>
			<inifiles>
				<ini id="home" file="C:\test\foreign.ini" section="Lifecycle" param="Home" value="%InstallPath%"/>
			</inifiles>
			<shortcuts>
				<shortcut id="readme" name="%ProgramsMenu%\Lifecycle Test\Read me" cmdline="%Windows%\notepad.exe" arg="&#x22;%InstallPath%\readme.txt&#x22;" workdir="%InstallPath%"/>
			</shortcuts>
			<runapps>
				<runapp id="before" cmdline="%Probe%" arg="--record %Record% before-removal" workdir="C:\test" whenstart="before_uninstall" showcmd="hide" flags="check_exitcode"/>
				<runapp id="after" cmdline="%Probe%" arg="--record %Record% after-removal" workdir="C:\test" whenstart="after_uninstall" showcmd="hide"/>
			</runapps>
		</component>
		<component id="docs" name="Documentation">
			<files>
				<file id="all" src="*.*" dst="docs\*.*"/>
			</files>
		</component>
		<component id="extra" name="Extra">
			<files>
				<file id="all" src="*.*" dst="extra\*.*"/>
			</files>
		</component>
	</components>
	<features>
		<feature id="A" name="Program">
			<components><component id="core"/></components>
		</feature>
		<feature id="B" name="Documentation">
			<components><component id="docs"/></components>
		</feature>
		<feature id="C" name="Extra">
			<components><component id="extra"/></components>
		</feature>
	</features>
</kyproject>
"""

# The test library with a version resource (1.2.3.4): a file that is compared by its version.
VERSIONED = (WIN32_BIN / "kyverdll.dll").read_bytes()
FILES = {
    "core": {"readme.txt": b"read me\r\n", "bin/tool.dat": b"tool" * 300, "bin/deeper/data.bin": os.urandom(5000),
             "shared/common.dll": b"MZ shared", "bin/verlib.dll": VERSIONED},
    "docs": {"guide.txt": b"guide\r\n", "pics/one.dat": os.urandom(3000)},
    "extra": {"extra.dat": b"extra"},
}
# The wizard switches off the feature "DropFeature" names and on the one "AddFeature" names: the
# first installation leaves out C; a modification says what it changes on its command line.
WIZARD = ('<on event="EV_SHOWDIALOGS" p0="0"><getvar name="DropFeature"/><setfeature id="{last0}" state="0"/>'
          '<getvar name="AddFeature"/><setfeature id="{last0}" state="1"/></on>')


def reg(prefix, *args):
    return subprocess.run(["wine", "reg", *args], env=prefix.env, capture_output=True, text=True)


def reg_value(prefix, key, name):
    out = reg(prefix, "query", key, "/v", name).stdout
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0].lower() == name.lower():
            return parts[2] if len(parts) == 3 else ""
    return None



def build(tmp, rules="", project=PROJECT, files=FILES, wizard=WIZARD, read_only=(), plugins=(), options=()):
    """The package of the project with the scripted wizard and further rules (in tmp/out);
    read_only: (component, path) of files made read-only at the source; plugins: (id, config) of
    further scripted plug-ins; options: further arguments of kypack build."""
    src = tmp / "src"
    src.mkdir()
    (src / "project.xml").write_text(project, encoding="cp1252")
    (src / "languages.xml").write_text(LANGUAGES, encoding="cp1252")
    for cid, tree in files.items():
        write_tree(src / "files" / cid, tree)
    for cid, rel in read_only:
        (src / "files" / cid / rel).chmod(0o444)
    built = Project(tmp / "proj", source=src)
    built.add_scripted_plugin("wizard", f'<log file="{WIZARD_LOG}"/>{wizard}{rules}')
    for plugin_id, config in plugins:
        built.add_scripted_plugin(plugin_id, config)
    return built.build(tmp / "out", *options)


def deploy(prefix, out):
    """The machine before the product: the setup, the probe and a foreign INI file."""
    for f in out.iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)
    prefix.install_file(WIN32_BIN / "kyrunapp.exe", "C:\\test\\kyrunapp.exe")
    prefix.host("C:\\test\\foreign.ini").write_bytes(b"[Other]\r\nkeep=1\r\n\r\n")


def wizard_events(prefix):
    """What the scripted wizard received (without the function registrations)."""
    path = prefix.host(WIZARD_LOG)
    return [m for m in read_log(path) if m["name"] != "EV_FUNCTIONREGISTERED"] if path.exists() else []


def wizard_items(prefix):
    return [m for m in wizard_events(prefix) if m["name"] == "EV_BEFOREPROCESSITEM"]


def records(prefix):
    """The arguments' last words of the probe's runs, in order."""
    path = prefix.host(RECORD)
    return [line.split("|", 1)[1].split()[-1] for line in path.read_text().splitlines()] if path.exists() else []


def maintenance_command(prefix, *switches):
    """The entry's "ModifyPath" with the switches: the installed uninstaller and the log."""
    return reg_value(prefix, KEY, "ModifyPath") + "".join(" " + s for s in switches)


def wait_until_removed(prefix, folder="C:\\Inst"):
    """The uninstaller deletes itself once it has ended, by a batch file in the temporary folder
    that deletes itself last: both are gone, and so is the product's folder."""
    gone = wait_for(lambda: not prefix.host(folder).exists() and not list(prefix.drive_c.glob("users/*/Temp/*.bat")),
                    timeout=20)
    assert gone, list(prefix.host(folder).rglob("*")) + list(prefix.drive_c.glob("users/*/Temp/*.bat"))
