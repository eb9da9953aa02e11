"""A user's script drives Calvex through the calvora module: it opens the
coaxial example, solves it, reads Solved and walks Problems, in a private
registry and runtime folder, as `python3 script.py` does."""

import os
import shutil
import subprocess
import sys
import tempfile

import private_folder

calvex = os.environ["CALVORA_CALVEX"]
examples = os.environ["CALVORA_EXAMPLES"]
private = tempfile.mkdtemp(prefix="calvora-python-")
os.chmod(private, 0o700)
os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
# Registration writes desktop files: into a home of the run's own.
os.environ["HOME"] = private
os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
os.environ["XDG_RUNTIME_DIR"] = private
os.environ["QT_QPA_PLATFORM"] = "offscreen"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


try:
    subprocess.run([calvex, "/Regserver"], check=True)
    folder = os.path.join(private, "coaxial")
    # Results a solve of the examples folder left there are not copied: the
    # script solves its own copy.
    shutil.copytree(os.path.join(examples, "coaxial"), folder,
                    ignore=shutil.ignore_patterns("*.res"))

    import calvora

    app = calvora.CreateObject("Calvora.Application")
    problem = app.Problems.Open(os.path.join(folder, "coaxial.pbm"))
    check(problem.Solved is False, "a fresh copy is not solved yet")
    problem.SolveProblem(False)
    check(problem.Solved is True, "Solved after a waiting solve")

    names = [p.Name for p in app.Problems]
    check(len(names) == 1 and names[0].lower().startswith("coaxial"), "Problems walks the open problem: %r" % names)
    check(len(app.Problems) == 1, "len is Count")
    check(app.Problems[1] == problem, "Item(1) is the problem opened")
    check(app.Problems.Item(1) == app.Problems[1], "two Item(1) are one object")

    try:
        app.Problems.Item("")
        check(False, "Item(\"\") raises")
    except calvora.ComError as error:
        check(error.hresult == 0x80042710, "Item(\"\") fails with 0x80042710: %r" % error)
        check(error.helpcontext == 0x30000 + 10000, "with its help context")
        check(error.description != "" and error.source != "", "with its texts")

    rect = app.RectangleLTRB(0.0, 10.0, 10.0, 0.0)
    point = app.PointXY(1.5, 2.5)
    rect.TopLeft = point
    check(rect.TopLeft.X == 1.5 and rect.TopLeft.Y == 2.5, "a server Point handed to TopLeft")
    check(calvora.cvRotate == 1, "the library's constants")

    class MyPoint:
        def __init__(self, x, y):
            self.X = x
            self.Y = y

    rect = app.RectangleLTRB(0.0, 10.0, 10.0, 0.0)
    check(rect.PtInRect(MyPoint(5.0, 5.0)) is True, "the script's own point read through callbacks")
    check(rect.PtInRect(MyPoint(50.0, 5.0)) is False, "and one outside")

    app.Quit()
    try:
        problem.Solved
        check(False, "a held problem answers after Quit")
    except calvora.ComError as error:
        # Either the program has gone (RPC_E_DISCONNECTED) or the call came
        # while it was closing its documents (error 10032, the document of
        # the object has been closed): both refuse the call.
        check(error.hresult in (0x80010108, 0x80042730),
              "RPC_E_DISCONNECTED or a closed document after Quit: %r" % error)
finally:
    private_folder.remove(private)

sys.exit(1 if failures else 0)
