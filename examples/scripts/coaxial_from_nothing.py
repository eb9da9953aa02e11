"""A coaxial capacitor built from nothing by a script, then solved twice.

No file is opened: the script makes a new electrostatic problem, names its
model and data files (ReferencedFile 0 and 1, which creates them), draws
two circles of radii a = 10 mm and b = 20 mm as pairs of half-circle arcs,
labels the ring between them "Air" and the circles "Inner" (100 V) and
"Outer" (0 V), writes the labels' contents (the air's relative permittivity
1 with SetPermittivityX), meshes the labelled ring and solves. Its results must match the
analytic capacitor:

    C' = 2 pi eps0 / ln(b / a) = 80.26 pF/m, from the charge inside a
    circle of radius 15 mm;
    V(r) = U ln(b / r) / ln(b / a): 41.50 V at r = 15 mm.

Then the air's relative permittivity is put back as 4 (the indexed form,
PermittivityX[False] = 4), the problem solved again, and C' must be four
times as large.

Run it with the calvora module on PYTHONPATH and CALVORA_CALVEX naming the
program; it exits with 1 when a value is off. Under the tests
(CALVORA_TEST set) it uses a private registry and runtime folder.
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
R = 0.015          # the radius of the contour and of the sampled point, metres
H = 7e-4           # the mesh spacing at the vertices, metres

private = tempfile.mkdtemp(prefix="calvora-coax-from-nothing-")
failures = []
app = None


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what)
    if not condition:
        failures.append(what)


def near(value, expected, relative, what):
    check(abs(value - expected) <= relative * abs(expected),
          "%s: %.7g (expected %.7g within %g %%)" % (what, value, expected, 100 * relative))


def capacitance(app, problem):
    """C' = |Q| / U with Q the flux through a circle of radius R, and the
    potential at (R, 0), of the solved problem."""
    problem.AnalyzeResults()
    result = problem.Result
    contour = result.GetFieldWindow(1).Contour
    contour.Delete(True)
    contour.AddLineTo(app.PointXY(R, 0.0), 0.0)
    contour.AddLineTo(app.PointXY(-R, 0.0), 180.0)
    contour.AddLineTo(app.PointXY(R, 0.0), 180.0)
    charge = result.GetIntegral(5005, contour)
    potential = result.GetLocalValues(app.PointXY(R, 0.0)).Potential
    return abs(charge.Abs) / U, potential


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

    import calvora

    app = calvora.CreateObject("Calvora.Application")

    # ---- The problem and its files ----
    problem = app.Problems.Add()
    problem.ProblemType = calvora.cvElectrostatics
    problem.Class = calvora.cvPlaneParallel
    problem.LengthUnits = calvora.cvMeters
    problem.SaveAs(os.path.join(private, "coax.pbm"))
    problem.SetReferencedFile(calvora.cvModelFile, "coax.mod")
    problem.ReferencedFile[calvora.cvDataFile] = "coax.des"
    check(os.path.basename(problem.ReferencedFile(calvora.cvModelFile)) == "coax.mod",
          "the model file is named (SetReferencedFile)")
    check(os.path.basename(problem.ReferencedFile[calvora.cvDataFile]) == "coax.des",
          "the data file is named (ReferencedFile[kind] = name)")
    problem.LoadModel()
    model = problem.Model
    model.LengthUnits = calvora.cvMeters

    # ---- The geometry: two circles, each two half-circle arcs ----
    shapes = model.Shapes
    for r in (B, A):
        shapes.AddEdge(app.PointXY(r, 0.0), app.PointXY(-r, 0.0), math.pi)
        shapes.AddEdge(app.PointXY(-r, 0.0), app.PointXY(r, 0.0), math.pi)
    check(shapes.Vertices.Count == 4 and shapes.Edges.Count == 4,
          "four vertices and four arcs (%d, %d)" % (shapes.Vertices.Count, shapes.Edges.Count))
    check(shapes.Blocks.Count == 2, "the inner disc and the ring (%d blocks)" % shapes.Blocks.Count)
    shapes.Vertices.Spacing = H

    # The ring is the block as wide as the outer circle; the inner disc
    # (the inner conductor) stays unlabelled and is not meshed.
    for block in shapes.Blocks:
        if block.Extent.Width > 1.5 * (2 * A):
            block.Label = "Air"
    shapes.Edges.Label = "Outer"
    shapes.InCircle(app.PointXY(0.0, 0.0), A).Edges.Label = "Inner"
    check(shapes.Labeled("", "Inner", "").Count == 2 and
          shapes.Labeled("", "Outer", "").Count == 2 and
          shapes.Labeled("", "", "Air").Count == 1, "the labels are on their shapes")

    # ---- The labels' contents ----
    data = problem.DataDoc
    air = data.Labels(calvora.cvBlock).Add()
    air.Name = "Air"
    content = air.Content
    content.SetPermittivityX(False, 1.0)
    content.SetPermittivityY(False, 1.0)
    air.Content = content
    for name, volts in (("Inner", U), ("Outer", 0.0)):
        edge = data.Labels(calvora.cvEdge).Add()
        edge.Name = name
        condition = edge.Content
        condition.DirichletValue = volts
        edge.Content = condition
    stored = data.Labels(calvora.cvBlock)["Air"].Content
    near(stored.PermittivityX(True), EPS0, 1e-6, "the air's absolute permittivity")

    # ---- Mesh and solve ----
    # Only the labelled blocks (the optional keepExisting left out): the
    # inner conductor's disc stays without a mesh.
    shapes.BuildMesh(True)
    check(shapes.Meshed == calvora.cvLabeledMeshed, "the labelled ring is meshed (%d)" % shapes.Meshed)
    for document in (model, data, problem):
        document.Save()
    problem.SolveProblem(False)
    check(problem.Solved is True, "the problem is solved")
    c1, v = capacitance(app, problem)
    c_analytic = 2 * math.pi * EPS0 / math.log(B / A)
    near(c1, c_analytic, 0.01, "C' (F/m)")
    near(v, U * math.log(B / R) / math.log(B / A), 0.005, "V at r = 15 mm (V)")

    # ---- Four times the permittivity, four times the capacitance ----
    air = data.Labels(calvora.cvBlock)["Air"]
    content = air.Content
    content.PermittivityX[False] = 4.0
    content.PermittivityY[False] = 4.0
    air.Content = content
    near(data.Labels(calvora.cvBlock)["Air"].Content.PermittivityY[False], 4.0, 1e-6,
         "the relative permittivity put back")
    data.Save()
    problem.SolveProblem(False)
    check(problem.Solved is True, "the problem is solved again")
    c4, v4 = capacitance(app, problem)
    near(c4 / c1, 4.0, 1e-3, "C' with a permittivity of 4, against C' with 1")
    near(v4, v, 1e-3, "the potential does not depend on the permittivity (V)")

    leave(app, private)
    app = None
finally:
    # A failure above leaves the script's documents open: they close (or
    # the program started for the script ends) before the folder goes, so
    # that nothing is written there afterwards; the user's own Calvex
    # loses nothing.
    if app is not None:
        try:
            leave(app, private)
        except calvora.ComError:
            pass
    # A Calvex still ending may write its settings into the folder as it
    # goes: the removal is tried again until the folder is gone.
    for _ in range(50):
        shutil.rmtree(private, ignore_errors=True)
        if not os.path.lexists(private):
            break
        time.sleep(0.01)

sys.exit(1 if failures else 0)
