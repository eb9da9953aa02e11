"""The capacitance of the coaxial example, computed by a script.

Opens a copy of examples/coaxial, solves it, opens its results, draws a
circle of radius 15 mm between the conductors (counter-clockwise, two
half-circle arcs) and integrates the electric flux through it: the enclosed
charge Q per metre. The capacitance per metre is |Q| / U; the analytic value
is 2 pi eps0 / ln(b / a) = 80.26 pF/m for the example's radii a = 10 mm and
b = 20 mm. The field energy inside the circle is checked against the same
capacitance: the part ln(r / a) / ln(b / a) of C U^2 / 2, and so is the
energy over the "Air" block's contour, the whole C U^2 / 2. The charge on
the inner electrode itself is the flux through its edges: AddLabelEdges
("Inner") takes every edge of the label, the whole circle, and gives the
same capacitance; AddEdges("Inner", point) takes only the one such edge
nearest to the point, one of the circle's two half circles, and so half of
it.
Values sampled along a half circle follow E = U / (r ln(b / a)).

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

EPS0 = 8.854187817e-12
U = 100.0          # volts between the conductors
A, B = 0.01, 0.02  # conductor radii, metres
R = 0.015          # the contour's radius, metres

here = os.path.dirname(os.path.abspath(__file__))
examples = os.environ.get("CALVORA_EXAMPLES", os.path.dirname(here))
private = tempfile.mkdtemp(prefix="calvora-capacitance-")
failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what)
    if not condition:
        failures.append(what)


def near(value, expected, tolerance, what):
    check(abs(value - expected) <= tolerance, "%s: %.7g (expected %.7g)" % (what, value, expected))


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
    folder = os.path.join(private, "coaxial")
    shutil.copytree(os.path.join(examples, "coaxial"), folder,
                    ignore=shutil.ignore_patterns("*.res"))

    import calvora

    app = calvora.CreateObject("Calvora.Application")
    problem = app.Problems.Open(os.path.join(folder, "coaxial.pbm"))
    problem.SolveProblem(False)
    check(problem.Solved is True, "the problem is solved")
    problem.AnalyzeResults()
    result = problem.Result

    contour = result.GetFieldWindow(1).Contour
    contour.Delete(True)
    check(contour.AddLineTo(app.PointXY(R, 0.0), 0.0) is False,
          "the first point only starts the contour")
    check(contour.AddLineTo(app.PointXY(-R, 0.0), 180.0) is True, "the first half circle")
    check(contour.AddLineTo(app.PointXY(R, 0.0), 180.0) is True, "the second half circle")
    check(contour.Closed is True, "the circle is closed")
    near(contour.Length, 2 * math.pi * R, 1e-6, "Length")
    near(contour.Area, math.pi * R * R, 1e-6, "Area")

    c = 2 * math.pi * EPS0 / math.log(B / A)
    charge = result.GetIntegral(5005, contour)
    near(abs(charge.Abs) / U, c, 0.01 * c, "capacitance |Q| / U (F/m)")

    energy = c * U * U / 2 * math.log(R / A) / math.log(B / A)
    near(result.GetIntegral(5012, contour).Abs, energy, 0.01 * energy,
         "field energy inside the circle (J/m)")

    # The contour round the "Air" block (its outer and inner boundary):
    # the energy over it is the whole capacitor's C U^2 / 2.
    contour.Delete(True)
    check(contour.AddLabelBlocks("Air") is True, "the Air block's boundary is the contour")
    check(contour.PartCount == 2, "the ring's boundary has two parts")
    whole = c * U * U / 2
    near(result.GetIntegral(5012, contour).Abs, whole, 0.01 * whole,
         "field energy over the Air block (J/m)")

    # The charge on the inner electrode: the flux through every edge
    # labelled "Inner", the whole circle r = a.
    contour.Delete(True)
    check(contour.AddLabelEdges("Inner") is True, "every edge of the inner electrode")
    charge = result.GetIntegral(calvora.cvKGrad_n_ds, contour)
    near(abs(charge.Abs) / U, c, 0.01 * c, "capacitance from the whole inner electrode (F/m)")
    # AddEdges with a point takes only the labelled edge nearest to it: one
    # of the circle's two half circles, half of the charge.
    contour.Delete(True)
    near_arc = app.PointXY(A * math.cos(math.pi / 4), A * math.sin(math.pi / 4))
    check(contour.AddEdges("Inner", near_arc) is True, "the one inner edge nearest to a point")
    charge = result.GetIntegral(calvora.cvKGrad_n_ds, contour)
    near(abs(charge.Abs) / U, c / 2, 0.01 * c / 2, "half the capacitance from one arc (F/m)")

    # Values along a half circle of radius 12 mm: (piece, column, end) with
    # the distance from the contour's start and |E| = U / (r ln(b / a)).
    r = 0.012
    contour.Delete(True)
    contour.AddLineTo(app.PointXY(r, 0.0), 0.0)
    check(contour.AddLineTo(app.PointXY(-r, 0.0), 180.0) is True, "a half circle to sample")
    (pieces,) = contour.GetValuesArray([1002, 1])
    check(len(pieces) > 2 and all(len(p) == 2 and len(p[0]) == 2 for p in pieces),
          "values come as pieces x columns x ends (%d pieces)" % len(pieces))
    check(pieces[0][0][0] == 0.0 and all(p[0][0] < p[0][1] for p in pieces) and
          all(abs(a[0][1] - b[0][0]) < 1e-9 for a, b in zip(pieces, pieces[1:])),
          "distances rise from 0 and the pieces touch")
    near(pieces[-1][0][1], math.pi * r, 1e-6, "the distance at the end (m)")
    field = U / (r * math.log(B / A))
    worst = max(abs(p[1][e] - field) / field for p in pieces for e in (0, 1))
    check(worst < 0.02, "|E| along the half circle within 2 %% of %.0f V/m (worst %.4f)"
          % (field, worst))

    # The field window restyled: the potential in 12 colours with isolines.
    window = result.GetFieldWindow(1)
    picture = window.Picture
    picture.ColorMap = 0
    picture.ColorLevels = 12
    picture.Isolines = True
    window.Picture = picture
    shown = window.Picture
    check(shown.ColorMap == 0 and shown.ColorLevels == 12 and shown.Isolines is True,
          "the field window shows the restyled picture")

    # The quantities the results offer at a point, by name and id.
    names = [(q.Name, q.Id) for q in result.GetLocalQuantities(app.PointXY(0.0125, 0.0))]
    check(len(names) == 14 and names[0][1] == 0, "14 local quantities, the potential first")

    point = result.GetLocalValues(app.PointXY(0.0125, 0.0))
    field = U / (0.0125 * math.log(B / A))
    near(point.E.R, field, 0.005 * field, "E at 12.5 mm (V/m)")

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
