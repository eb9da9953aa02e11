"""A new problem's files named by relative names, before or after its first
SaveAs, from a current folder that is not the problem's: a relative name is
taken against the problem's folder (the current folder while the problem has
none), so after SaveAs the model and the data are both beside the problem,
nothing of the problem is left in the current folder, and the solve finds
exactly the files the script wrote. Each row builds the coaxial capacitor
(radii a = 10 mm, b = 20 mm, 100 V) and checks its capacitance against
C' = 2 pi eps0 / ln(b / a) = 80.26 pF/m, from the charge inside a circle of
radius 15 mm."""

import math
import os
import shutil
import subprocess
import sys
import tempfile

import private_folder

EPS0 = 8.854187817e-12
U = 100.0
A, B = 0.01, 0.02
R = 0.015
H = 7e-4

calvex = os.environ["CALVORA_CALVEX"]
private = tempfile.mkdtemp(prefix="calvora-python-")
os.chmod(private, 0o700)
os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
os.environ["HOME"] = private
os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
os.environ["XDG_RUNTIME_DIR"] = private
os.environ["QT_QPA_PLATFORM"] = "offscreen"
failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what)
    if not condition:
        failures.append(what)


def files_named(folder, stem):
    return sorted(f for f in os.listdir(folder) if f.startswith(stem + "."))


def draw_and_label(app, problem):
    model = problem.Model
    model.LengthUnits = calvora.cvMeters
    shapes = model.Shapes
    for r in (B, A):
        shapes.AddEdge(app.PointXY(r, 0.0), app.PointXY(-r, 0.0), math.pi)
        shapes.AddEdge(app.PointXY(-r, 0.0), app.PointXY(r, 0.0), math.pi)
    shapes.Vertices.Spacing = H
    for block in shapes.Blocks:
        if block.Extent.Width > 1.5 * (2 * A):
            block.Label = "Air"
    shapes.Edges.Label = "Outer"
    shapes.InCircle(app.PointXY(0.0, 0.0), A).Edges.Label = "Inner"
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
    shapes.BuildMesh(True)
    for document in (model, data, problem):
        document.Save()


def capacitance(app, problem):
    problem.AnalyzeResults()
    result = problem.Result
    contour = result.GetFieldWindow(1).Contour
    contour.Delete(True)
    contour.AddLineTo(app.PointXY(R, 0.0), 0.0)
    contour.AddLineTo(app.PointXY(-R, 0.0), 180.0)
    contour.AddLineTo(app.PointXY(R, 0.0), 180.0)
    return abs(result.GetIntegral(5005, contour).Abs) / U


app = None
try:
    subprocess.run([calvex, "/Regserver"], check=True)
    import calvora

    # The program's current folder is the script's: a folder of its own,
    # not the problems'.
    elsewhere = os.path.join(private, "elsewhere")
    os.makedirs(elsewhere)
    os.chdir(elsewhere)
    app = calvora.CreateObject("Calvora.Application")
    c_analytic = 2 * math.pi * EPS0 / math.log(B / A)

    rows = [
        # (name, stem, names set before the first SaveAs)
        ("relative names set before SaveAs", "before", True),
        ("relative names set after SaveAs", "after", False),
    ]
    for name, stem, before in rows:
        print("--- " + name)
        folder = os.path.join(private, stem)
        os.makedirs(folder)
        problem = app.Problems.Add()
        problem.ProblemType = calvora.cvElectrostatics
        problem.Class = calvora.cvPlaneParallel
        problem.LengthUnits = calvora.cvMeters
        if not before:
            problem.SaveAs(os.path.join(folder, stem + ".pbm"))
        problem.SetReferencedFile(calvora.cvModelFile, stem + ".mod")
        problem.SetReferencedFile(calvora.cvDataFile, stem + ".des")
        if before:
            problem.SaveAs(os.path.join(folder, stem + ".pbm"))
        problem.LoadModel()
        draw_and_label(app, problem)
        check(files_named(folder, stem) == [stem + ".des", stem + ".mod", stem + ".pbm"],
              "%s: the model and the data beside the problem: %r" %
              (name, files_named(folder, stem)))
        check(files_named(elsewhere, stem) == [],
              "%s: nothing of the problem in the current folder: %r" %
              (name, files_named(elsewhere, stem)))
        for kind, ext in ((calvora.cvModelFile, ".mod"), (calvora.cvDataFile, ".des")):
            full = os.path.join(folder, os.path.basename(problem.ReferencedFile(kind)))
            check(os.path.basename(problem.ReferencedFile(kind)) == stem + ext and
                  os.path.isfile(full), "%s: ReferencedFile(%d) names the file beside the "
                  "problem: %r" % (name, kind, problem.ReferencedFile(kind)))
        try:
            problem.SolveProblem(False)
        except calvora.ComError as error:
            check(False, "%s: the solve succeeds: %s" % (name, error.description))
            continue
        check(problem.Solved is True, "%s: Solved" % name)
        c = capacitance(app, problem)
        check(abs(c - c_analytic) <= 0.01 * c_analytic,
              "%s: C' %.5g F/m (2 pi eps0 / ln(b/a) = %.5g F/m within 1 %%)" %
              (name, c, c_analytic))
        problem.Close(False, "")

    app.Quit()
    app = None
finally:
    if app is not None:
        try:
            app.Quit()
        except Exception:
            pass
    os.chdir(os.path.dirname(private))
    private_folder.remove(private)

sys.exit(1 if failures else 0)
