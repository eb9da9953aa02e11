"""The skin effect in the AC slab, read by a script.

Opens a copy of examples/ac_slab (a copper slab between -d and d, A = 1 on
both faces at 50 Hz), solves it and reads its results the way a user's
script does:
  - the complex potential at the centre, A = 1 / cosh((1 + j) d / delta)
    = 0.41503 - 0.59860j, and its RMS value through the point's Component;
  - the flux through the line from the centre to a face, A(d) - A(0), a
    complex integral;
  - the integral quantities the results offer for that line.

Run it with the calvora module on PYTHONPATH and CALVORA_CALVEX naming the
program (and CALVORA_EXAMPLES the examples folder); it exits with 1 when a
value is off. Under the tests (CALVORA_TEST set) it uses a private registry
and runtime folder.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

from calvex_session import leave

D, H = 0.01, 0.02                    # half width and height of the slab, metres
A0 = complex(0.41503, -0.59860)      # the potential at the centre over the faces'

here = os.path.dirname(os.path.abspath(__file__))
examples = os.environ.get("CALVORA_EXAMPLES", os.path.dirname(here))
private = tempfile.mkdtemp(prefix="calvora-acslab-")
failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what)
    if not condition:
        failures.append(what)


def near(value, expected, tolerance, what):
    check(abs(value - expected) <= tolerance, "%s: %.6g (expected %.6g)" % (what, value, expected))


app = None
try:
    if os.environ.get("CALVORA_TEST"):
        os.chmod(private, 0o700)
        os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
        # Registration writes desktop files: into a home of the run's own.
        os.environ["HOME"] = private
        os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
        os.environ["XDG_RUNTIME_DIR"] = private
        os.environ["QT_QPA_PLATFORM"] = "offscreen"
        subprocess.run([os.environ["CALVORA_CALVEX"], "/Regserver"], check=True)
    folder = os.path.join(private, "ac_slab")
    shutil.copytree(os.path.join(examples, "ac_slab"), folder,
                    ignore=shutil.ignore_patterns("*.res"))

    import calvora

    app = calvora.CreateObject("Calvora.Application")
    problem = app.Problems.Open(os.path.join(folder, "ac_slab.pbm"))
    problem.SolveProblem(False)
    check(problem.Solved is True, "the problem is solved")
    problem.AnalyzeResults()
    result = problem.Result

    centre = result.GetLocalValues(app.PointXY(0.0, H / 2))
    a = centre.MagnPotential
    near(a.Re, A0.real, 0.005 * abs(A0), "Re A at the centre")
    near(a.Im, A0.imag, 0.005 * abs(A0), "Im A at the centre")
    near(centre.Potential, abs(complex(a.Re, a.Im)) / math.sqrt(2), 1e-6,
         "Potential reads the RMS value")
    centre.Component = 2
    near(centre.Potential, a.Abs, 1e-6, "with Component 2 the amplitude")

    contour = result.GetFieldWindow(1).Contour
    contour.Delete(True)
    contour.AddLineTo(app.PointXY(0.0, H / 2), 0.0)
    check(contour.AddLineTo(app.PointXY(D, H / 2), 0.0) is True, "a line from centre to face")
    flux = result.GetIntegral(5003, contour)
    check(flux.Kind == 6, "the flux is a complex quantity")
    expected = 1 - A0
    value = flux.Value
    near(value.Re, expected.real, 0.01 * abs(expected), "Re of the flux (Wb/m)")
    near(value.Im, expected.imag, 0.01 * abs(expected), "Im of the flux (Wb/m)")

    ids = [q.Id for q in result.GetIntegralQuantities(contour)]
    check(5003 in ids and 5500 in ids and 5012 not in ids,
          "the line's integral list holds the flux and the length: %s" % ids)

finally:
    # The user's own Calvex loses nothing, and a failure above leaves no
    # document of this script open in it: its files go next.
    if app is not None:
        try:
            leave(app, private)
        except calvora.ComError as error:
            print("FAILED leaving Calvex: %s" % (error,))
            failures.append("leaving Calvex")
    # A Calvex still ending may write its settings into the folder as it
    # goes: the removal is tried again until the folder is gone.
    for _ in range(50):
        shutil.rmtree(private, ignore_errors=True)
        if not os.path.lexists(private):
            break
        time.sleep(0.01)

sys.exit(1 if failures else 0)
