"""The installed program, as a user meets it: `cmake --install` of the build
into a private prefix, which is then moved elsewhere, and the programs run
from there with nothing of the checkout or the build reachable: no
CALVORA_HELP_DIR, no CALVORA_MODULE_DIR, no library or Python path into the
build, a private registry, home, runtime and data folder. Nothing is
registered by hand: every check starts from an empty registry, and the
programs find the tree's classes, add-ins and study objects through the
system registry layer the install wrote into the tree (lib/calvora/registry),
which names the tree relative to itself, so it holds after the move.

    installed_tree.py CMAKE BUILD_DIR CHECK

CHECK is one of
    tree     the layout, the run paths, the package's documents and manual
             pages, a batch solve of the installed coaxial example, the
             installed capacitance script against the analytic value, the
             installed help found, a Python client served by the installed
             Calvex with the installed modules, the installed study
             example's sweep through the shipped exploring object against
             2 pi eps0 / ln(b/a), and nothing of the tree's registration
             copied into the user's registry
    quit     Quit of a Python client ends the automated Calvex (within 5 s)
    release  a client that lets go (releases its object, or ends) leaves no
             Calvex behind (within 10 s)

Exit 0 when every check passed; each failure is printed. Every process
started from the prefix is ended before the script ends.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

if len(sys.argv) != 4 or sys.argv[3] not in ("tree", "quit", "release"):
    print(__doc__, file=sys.stderr)
    sys.exit(2)
cmake, build, check_kind = sys.argv[1:4]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)
    return condition


private = os.path.realpath(tempfile.mkdtemp(prefix="calvora-install-"))
os.chmod(private, 0o700)
stage = os.path.join(private, "stage")
prefix = os.path.join(private, "moved", "prefix")
home = os.path.join(private, "home")
runtime = os.path.join(private, "runtime")
work = os.path.join(private, "work")
for folder in (home, runtime, work, os.path.join(private, "tmp")):
    os.makedirs(folder, mode=0o700)

# The children's whole environment: nothing of the caller's.
env = {
    "PATH": "/usr/bin:/bin",
    "HOME": home,
    "XDG_RUNTIME_DIR": runtime,
    "XDG_CONFIG_HOME": os.path.join(home, ".config"),
    "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
    "XDG_CACHE_HOME": os.path.join(home, ".cache"),
    "TMPDIR": os.path.join(private, "tmp"),
    "CALVORA_REGISTRY_ROOT": os.path.join(private, "registry"),
    "QT_QPA_PLATFORM": "offscreen",
    "LANG": "C.UTF-8",
}
python_dir = os.path.join(prefix, "lib", "python3", "dist-packages")
source_dir = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
build_dir = os.path.realpath(build)


def run(argv, timeout=300, **kwargs):
    kwargs.setdefault("env", env)
    return subprocess.run(argv, cwd=work, capture_output=True, text=True, timeout=timeout,
                          **kwargs)


def prefix_processes():
    """Process ids of the programs running from the prefix (ours alone:
    the prefix is private)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            exe = os.readlink(os.path.join("/proc", name, "exe"))
        except OSError:
            continue
        if exe.startswith(prefix + "/"):
            found.append(int(name))
    return found


def gone_within(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if pid not in prefix_processes():
            return True
        time.sleep(0.1)
    return pid not in prefix_processes()


def end_prefix_processes():
    pids = prefix_processes()
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for pid in pids:
        if not gone_within(pid, 5):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    return pids


def client(code, stdin=None):
    """Runs a Python client of the installed module with the clean
    environment and PYTHONPATH naming only the prefix; its last output line
    is a JSON object."""
    child_env = dict(env, PYTHONPATH=python_dir, CALVORA_PREFIX=prefix)
    return subprocess.Popen([sys.executable, "-c", code], env=child_env, cwd=work,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def answer(process, timeout=120):
    out, err = process.communicate(timeout=timeout)
    lines = [line for line in out.splitlines() if line.startswith("{")]
    if not check(process.returncode == 0 and lines,
                 "the Python client ran (exit %s): %s" % (process.returncode, err.strip())):
        return {}
    return json.loads(lines[-1])


# Shared by the clients: the Calvex serving this client and what it and the
# client have mapped of the package.
CLIENT_HEAD = r'''
import gc, json, os, sys, time
import calvora
prefix = os.environ["CALVORA_PREFIX"]

def served_by():
    pids = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % name) == prefix + "/bin/Calvex":
                    pids.append(int(name))
            except OSError:
                pass
    return pids

def package_files(pid):
    files = set()
    with open("/proc/%s/maps" % pid) as maps:
        for line in maps:
            path = line.split(None, 5)[-1].strip() if len(line.split(None, 5)) == 6 else ""
            base = os.path.basename(path)
            if base.startswith("libcalvora") or base.startswith("calvora.") or base in (
                    "Lexipack.so", "Corvane.so", "Sketchport.so", "Spectrel.so"):
                files.add(path)
    return sorted(files)
'''


def check_tree():
    expected = [
        "bin/Calvex", "bin/Atelion", "bin/Atelpump", "bin/Atelpoint", "bin/Morphadex",
        "bin/TGD", "bin/TGDCall", "bin/sondara", "bin/calvora-regsvr",
        "lib/calvora/Lexipack.so", "lib/calvora/Corvane.so", "lib/calvora/Sketchport.so",
        "lib/calvora/Spectrel.so", "lib/calvora/AK.so", "lib/calvora/Random.so",
        "lib/calvora/Sondara.so", "lib/calvora/libcalvora_platform.so",
        "lib/calvora/libcalvora_win.so",
        "lib/calvora/objects/Coax.so", "lib/calvora/objects/CoaxAsync.so",
        "lib/calvora/objects/Coax_Files/coaxial.pbm",
        "lib/calvora/objects/CoaxAsync_Files/coaxial.pbm",
        "lib/calvora/registry/HKEY_CLASSES_ROOT.hive",
        "lib/calvora/registry/HKEY_LOCAL_MACHINE.hive",
        "share/calvora/help/index.htm", "share/calvora/examples/coaxial/coaxial.pbm",
        "share/calvora/examples/atelion/coax_sweep.aks",
        "share/calvora/examples/atelion/coax_sweep.py",
        "share/doc/calvora/copyright", "share/doc/calvora/changelog.Debian.gz",
        "share/applications/calvora-calvex.desktop",
        "share/mime/packages/calvora-calvex.xml",
        "share/icons/hicolor/scalable/apps/calvora-calvex.svg",
    ]
    expected += ["share/man/man1/%s.1.gz" % program for program in (
        "Calvex", "Atelion", "Atelpump", "Atelpoint", "Morphadex", "TGD", "TGDCall", "sondara",
        "calvora-regsvr")]
    for relative in expected:
        check(os.path.isfile(os.path.join(prefix, relative)), "installed: " + relative)
    stray = [name for name in os.listdir(os.path.join(prefix, "share", "calvora", "help"))
             if name.startswith("#")]
    check(not stray, "no stray files in the installed help folder: %r" % stray)
    check(not os.path.exists(os.path.join(prefix, "share/calvora/examples/atelion/objects")),
          "the exploring objects' sources are not installed as examples")
    modules = [f for f in os.listdir(python_dir) if f.startswith("calvora.") and f.endswith(".so")] \
        if os.path.isdir(python_dir) else []
    check(len(modules) == 1, "one Python module calvora in lib/python3/dist-packages: %r" % modules)
    check(not os.path.exists(os.path.join(prefix, "share/calvora/examples/CMakeLists.txt")),
          "the examples' build files are not installed")

    # Every installed program and library finds its libraries relative to
    # itself, and all of them resolve with the prefix moved.
    elves = []
    for top in ("bin", "lib/calvora", "lib/calvora/objects", "lib/python3/dist-packages"):
        folder = os.path.join(prefix, top)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            path = os.path.join(folder, name)
            if not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    elves.append(path)
    readelf = shutil.which("readelf", path=env["PATH"])
    ldd = shutil.which("ldd", path=env["PATH"])
    if not check(readelf and ldd, "readelf and ldd (binutils, libc-bin) are not available "
                 "in this build environment: the run paths cannot be checked"):
        return
    for path in elves:
        relative = os.path.relpath(path, prefix)
        dynamic = run([readelf, "-d", path]).stdout
        for line in dynamic.splitlines():
            if "(RUNPATH)" in line or "(RPATH)" in line:
                entries = line.split("[", 1)[1].rstrip("]").split(":")
                check(all(e.startswith("$ORIGIN") for e in entries),
                      "%s: run path relative to itself: %s" % (relative, entries))
        resolved = run([ldd, path]).stdout
        check("not found" not in resolved, "%s: every library found:\n%s" % (relative, resolved))
        for outside in (build_dir, source_dir):
            check(outside not in resolved, "%s: nothing loaded from %s" % (relative, outside))

    # The build tree's programs and libraries name no empty run path entry:
    # the loader reads one as the folder a program is started from.
    for folder, subfolders, names in os.walk(build_dir):
        subfolders[:] = [s for s in subfolders if s != "CMakeFiles" and not s.startswith(".")]
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not (name.endswith(".so") or os.access(path, os.X_OK)):
                continue
            with open(path, "rb") as f:
                if f.read(4) != b"\x7fELF":
                    continue
            for line in run([readelf, "-d", path]).stdout.splitlines():
                if "(RUNPATH)" in line or "(RPATH)" in line:
                    entries = line.split("[", 1)[1].rstrip("]").split(":")
                    check("" not in entries, "%s: no empty run path entry: %s"
                          % (os.path.relpath(path, build_dir), entries))

    # The batch solve of the installed example succeeds.
    problem = os.path.join(prefix, "share", "calvora", "examples", "coaxial", "coaxial.pbm")
    solved = run([os.path.join(prefix, "bin", "Calvex"), "-SolveAndExit", problem])
    check(solved.returncode == 0,
          "Calvex -SolveAndExit exit 0 (was %d): %s%s" % (solved.returncode, solved.stdout,
                                                           solved.stderr))
    results = os.path.join(os.path.dirname(problem), "coaxial.res")
    check(os.path.isfile(results) and os.path.getsize(results) > 0, "the solve wrote coaxial.res")
    print("solve: exit %d, %s" % (solved.returncode, solved.stdout.strip()))

    # The installed example script computes the coaxial capacitance and
    # field and compares them with their analytic values.
    script = os.path.join(prefix, "share", "calvora", "examples", "scripts",
                          "coaxial_capacitance.py")
    capacitance = run([sys.executable, script], env=dict(env, PYTHONPATH=python_dir))
    check(capacitance.returncode == 0 and "capacitance" in capacitance.stdout,
          "the installed capacitance script passes:\n" + capacitance.stdout + capacitance.stderr)
    end_prefix_processes()

    # A client of the installed module is served by the installed Calvex,
    # both with the installed modules; an error names the installed help.
    process = client(CLIENT_HEAD + r'''
app = calvora.CreateObject("Calvora.Application")
servers = served_by()
report = {"module": calvora.__file__, "servers": servers,
          "server_files": package_files(servers[0]) if len(servers) == 1 else [],
          "client_files": package_files(os.getpid())}
try:
    app.Problems.Item("")
    report["helpfile"] = None
except calvora.ComError as error:
    report["helpfile"] = error.helpfile
try:
    app.Quit()
except calvora.ComError:
    pass
print(json.dumps(report))
''')
    report = answer(process)
    print("client:", json.dumps(report, indent=1))
    if report:
        check(report["module"].startswith(python_dir + "/"),
              "the module imported from the prefix: " + report["module"])
        check(len(report["servers"]) == 1, "one Calvex of the prefix serves the client: %r"
              % report["servers"])
        server_files = report["server_files"]
        for name in ("Lexipack.so", "Corvane.so", "libcalvora_platform.so"):
            check(any(os.path.basename(f) == name for f in server_files),
                  "Calvex loaded %s: %r" % (name, server_files))
        for f in server_files + report["client_files"]:
            check(f.startswith(prefix + "/"), "loaded from the prefix: " + f)
        help_file = report.get("helpfile") or ""
        check(os.path.realpath(os.path.dirname(help_file)) ==
              os.path.join(prefix, "share", "calvora", "help"),
              "the object model's errors name the installed help: %r" % help_file)
    end_prefix_processes()

    # The tree's system registry layer, as the install wrote it: every path
    # in it names the tree through the token (so the moved tree is right),
    # and what the programs read from it (the add-ins' records with
    # Harmonics in the View menu, Atelion's catalogue of the shipped
    # objects) names files that are there. (The programs' reading of such a
    # layer is tested in their own suites: the field window's View menu,
    # the new-session dialog's list.)
    layer_files = {}
    for hive in ("HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"):
        path = os.path.join(prefix, "lib", "calvora", "registry", hive + ".hive")
        if check(os.path.isfile(path), "the layer's %s is installed" % hive):
            with open(path, encoding="utf-8") as f:
                layer_files[hive] = f.read()
    for hive, text in layer_files.items():
        check(stage not in text and private not in text,
              "the layer's %s names the tree only through the token" % hive)
    machine = layer_files.get("HKEY_LOCAL_MACHINE", "")
    check('"InMenu"="&View"' in machine and '"Server"="CVAddin.Spectrel"' in machine,
          "the layer lists Spectrel's Harmonics command for the View menu")
    check('"Server"="CVAddin.InsertSolidWorksSketch"' in machine,
          "the layer lists Sketchport's add-in")
    for name in ("Coax", "CoaxAsync"):
        entry = re.search(r"\[software\\Norvelle\\CVAtelion\\ExploringObjects\\%s\]\n"
                          r'"File"="%%CALVORA_PREFIX%%(/[^"]+)"' % name, machine)
        check(entry is not None and os.path.isfile(prefix + entry.group(1)),
              "Atelion's catalogue in the layer lists %s with its installed file" % name)
    classes = layer_files.get("HKEY_CLASSES_ROOT", "")
    check('@="\\"%CALVORA_PREFIX%/bin/Calvex\\""' in classes,
          "the layer's classes start the tree's Calvex")

    # The installed study example's sweep, without Atelion's window: the
    # shipped exploring object, found through the tree's registry layer,
    # solves each point in the installed Calvex (the script checks each
    # against 2 pi eps0 / ln(b/a)).
    sweep = run([sys.executable, os.path.join(prefix, "share", "calvora", "examples", "atelion",
                                              "coax_sweep.py")],
                env=dict(env, PYTHONPATH=python_dir), timeout=600)
    print(sweep.stdout.strip())
    check(sweep.returncode == 0 and "sweep: passed" in sweep.stdout,
          "the installed sweep passes:\n" + sweep.stdout + sweep.stderr)
    end_prefix_processes()

    # What the tree's programs registered as they started is the layer's
    # already: none of it was copied into the user's registry, where it
    # would outlive the tree.
    registry = env["CALVORA_REGISTRY_ROOT"]
    for name in sorted(os.listdir(registry)) if os.path.isdir(registry) else []:
        if not name.endswith(".hive"):
            continue
        with open(os.path.join(registry, name), encoding="utf-8", errors="replace") as f:
            text = f.read()
        # (A document of the tree may be a recent file; programs, modules
        # and help are not the user's to name.)
        registered = re.findall(re.escape(prefix) + r'/(?:bin/|share/calvora/help|[^"]*\.so")',
                                text)
        check(not registered, "the user's %s registers nothing of the tree: %r\n%s"
              % (name, registered, text))


def serve_and_wait(name, before_line, after_line):
    """Starts a client that makes the application object, runs
    `before_line`, reports the Calvex serving it, then waits for a line on
    its input and runs `after_line`. Answers the process and the Calvex."""
    process = client(CLIENT_HEAD + "app = calvora.CreateObject('Calvora.Application')\n"
                     "servers = served_by()\n" + before_line + "\n"
                     "print(json.dumps({'servers': servers}))\nsys.stdout.flush()\n"
                     "sys.stdin.readline()\n" + after_line + "\n")
    line = process.stdout.readline()
    servers = json.loads(line)["servers"] if line.startswith("{") else []
    if not check(len(servers) == 1, "%s: one Calvex served the client: %r %s%s"
                 % (name, servers, line, "" if line else process.stderr.read())):
        return process, None
    return process, servers[0]


def finish(process):
    if process.poll() is None:
        process.stdin.close()
        process.wait(timeout=60)


def check_quit():
    # The client keeps running and holds its objects: only Quit can end
    # the program.
    process, server = serve_and_wait("Quit", "app.Quit()", "")
    if server is not None:
        check(gone_within(server, 5), "Quit ends the automated Calvex within 5 s")
    finish(process)


def check_release():
    rows = [
        # (name, run before reporting, run after the line, ends first)
        ("releases its object and keeps running", "del app\ngc.collect()", "", False),
        ("ends without releasing", "", "os._exit(0)", True),
    ]
    for name, before_line, after_line, ends_first in rows:
        process, server = serve_and_wait(name, before_line, after_line)
        if ends_first:
            finish(process)
        if server is not None:
            check(gone_within(server, 10), "%s: no Calvex left within 10 s" % name)
        finish(process)
        end_prefix_processes()


try:
    installed = subprocess.run([cmake, "--install", build, "--prefix", stage],
                               capture_output=True, text=True, timeout=600)
    if check(installed.returncode == 0, "cmake --install: " + installed.stdout + installed.stderr):
        # The tree is moved after installing: nothing may depend on where
        # it was put. Nothing is registered by hand.
        os.makedirs(os.path.dirname(prefix))
        os.rename(stage, prefix)
        {"tree": check_tree, "quit": check_quit, "release": check_release}[check_kind]()
finally:
    left = end_prefix_processes()
    if check_kind != "tree":
        check(not left, "no program of the prefix left running: %r" % left)
    # A Calvex still ending may write its settings into the folder as it
    # goes: the removal is tried again until the folder is gone.
    for _ in range(50):
        shutil.rmtree(private, ignore_errors=True)
        if not os.path.lexists(private):
            break
        time.sleep(0.01)

print("%s: %s" % (check_kind, "passed" if not failures else "%d failed" % len(failures)))
sys.exit(1 if failures else 0)
