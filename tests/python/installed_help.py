"""object_help.py through the installed module: `cmake --install` of the
build into a private prefix, which is then moved elsewhere, and the checks
of object_help.py run with the installed Python module, program, examples
and help, nothing of the build or the checkout on any path, and an empty
home.

    installed_help.py CMAKE BUILD_DIR

Exit 0 when every check passed. object_help.py ends the program it starts;
the prefix is removed afterwards.
"""

import os
import subprocess
import sys
import tempfile

import private_folder

if len(sys.argv) != 3:
    print(__doc__, file=sys.stderr)
    sys.exit(2)
cmake, build = sys.argv[1:3]
private = os.path.realpath(tempfile.mkdtemp(prefix="calvora-installed-help-"))
os.chmod(private, 0o700)
status = 1
try:
    stage = os.path.join(private, "stage")
    prefix = os.path.join(private, "moved", "prefix")
    installed = subprocess.run([cmake, "--install", build, "--prefix", stage],
                               capture_output=True, text=True, timeout=600)
    if installed.returncode != 0:
        print("cmake --install failed:", installed.stdout, installed.stderr, file=sys.stderr)
    else:
        os.makedirs(os.path.dirname(prefix))
        os.rename(stage, prefix)
        home = os.path.join(private, "home")
        os.makedirs(home, mode=0o700)
        # The whole environment of the run: nothing of the caller's.
        env = {
            "PATH": "/usr/bin:/bin",
            "HOME": home,
            "LANG": "C.UTF-8",
            "PYTHONPATH": os.path.join(prefix, "lib", "python3", "dist-packages"),
            "CALVORA_CALVEX": os.path.join(prefix, "bin", "Calvex"),
            "CALVORA_EXAMPLES": os.path.join(prefix, "share", "calvora", "examples"),
            "CALVORA_HELP_DIR": os.path.join(prefix, "share", "calvora", "help"),
        }
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "object_help.py")
        status = subprocess.run([sys.executable, script], env=env, timeout=600).returncode
        where = subprocess.run([sys.executable, "-c", "import calvora; print(calvora.__file__)"],
                               env=env, capture_output=True, text=True, timeout=60)
        if not where.stdout.startswith(env["PYTHONPATH"] + "/"):
            print("the module came from elsewhere: %r %r" % (where.stdout, where.stderr),
                  file=sys.stderr)
            status = 1
finally:
    private_folder.remove(private)
sys.exit(status)
