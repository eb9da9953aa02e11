"""The forms a script uses on the object model through the calvora module,
against solved copies of the coaxial and AC slab examples:

- properties with arguments put three ways (obj.SetName(args, value),
  obj.Name[arg] = value) and read two (obj.Name(arg), obj.Name[arg]), on
  IProblem.ReferencedFile, LabelBlockES.PermittivityX and PlotPicture.XRange
  (and YRange, CurveVisible);
  a plain attribute put of such a property is refused with the forms named;
- optional parameters: ComplexValue.Instant(), Instant(phase) and the
  attribute Instant against re cos(phase) + im sin(phase);
- objects are true in a condition; len() only where there is a Count;
- dir(), repr and help() from the type information, and the type stub
  calvora.pyi beside the module.
"""

import ast
import math
import os
import pydoc
import shutil
import subprocess
import sys
import tempfile

import private_folder

calvex = os.environ["CALVORA_CALVEX"]
examples = os.environ["CALVORA_EXAMPLES"]
private = tempfile.mkdtemp(prefix="calvora-python-forms-")
os.chmod(private, 0o700)
os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
# Registration writes desktop files: into a home of the run's own.
os.environ["HOME"] = private
os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
os.environ["XDG_RUNTIME_DIR"] = private
os.environ["QT_QPA_PLATFORM"] = "offscreen"
EPS0 = 8.85418781762039e-12
failures = []
app = None


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def near(value, expected, tolerance, what):
    check(abs(value - expected) <= tolerance, "%s: %r (expected %r)" % (what, value, expected))


def raises(kind, action, what, text=None):
    try:
        action()
    except kind as error:
        check(text is None or text in str(error), "%s: %s" % (what, error))
        return
    check(False, what + ": no %s" % kind.__name__)


try:
    subprocess.run([calvex, "/Regserver"], check=True)
    folder = os.path.join(private, "coaxial")
    shutil.copytree(os.path.join(examples, "coaxial"), folder,
                    ignore=shutil.ignore_patterns("*.res"))

    import calvora

    app = calvora.CreateObject("Calvora.Application")
    problem = app.Problems.Open(os.path.join(folder, "coaxial.pbm"))

    # ---- Puts with arguments: each form, read back both ways ----
    for name in ("other.mod", "third.mod"):
        open(os.path.join(folder, name), "wb").close()
    content = problem.DataDoc.Labels(calvora.cvBlock)["Air"].Content

    def put_file(form, kind, name):
        if form == "Set":
            problem.SetReferencedFile(kind, name)
        else:
            problem.ReferencedFile[kind] = name

    def put_permittivity(form, absolute, value):
        if form == "Set":
            content.SetPermittivityX(absolute, value)
        else:
            content.PermittivityX[absolute] = value

    # (what, put(form), read by call, read by index, expected, tolerance)
    cases = [
        ("ReferencedFile(0), Set", lambda: put_file("Set", 0, "other.mod"),
         lambda: os.path.basename(problem.ReferencedFile(0)),
         lambda: os.path.basename(problem.ReferencedFile[0]), "other.mod", None),
        ("ReferencedFile(0), index", lambda: put_file("index", 0, "third.mod"),
         lambda: os.path.basename(problem.ReferencedFile(0)),
         lambda: os.path.basename(problem.ReferencedFile[0]), "third.mod", None),
        ("ReferencedFile(0), back", lambda: put_file("Set", calvora.cvModelFile, "coaxial.mod"),
         lambda: os.path.basename(problem.ReferencedFile(0)),
         lambda: os.path.basename(problem.ReferencedFile[0]), "coaxial.mod", None),
        # Relative 2.5 is stored absolute: 2.5 eps0, a 32-bit float.
        ("PermittivityX(False), Set", lambda: put_permittivity("Set", False, 2.5),
         lambda: content.PermittivityX(True), lambda: content.PermittivityX[True],
         2.5 * EPS0, 1e-7 * 2.5 * EPS0),
        ("PermittivityX(True), index", lambda: put_permittivity("index", True, 3.0 * EPS0),
         lambda: content.PermittivityX(False), lambda: content.PermittivityX[False],
         3.0, 1e-6),
    ]
    for what, put, by_call, by_index, expected, tolerance in cases:
        put()
        for how, read in (("call", by_call), ("index", by_index)):
            value = read()
            if tolerance is None:
                check(value == expected, "%s read by %s: %r (expected %r)" % (what, how, value, expected))
            else:
                near(value, expected, tolerance, "%s read by %s" % (what, how))
    check(content.Empty is False, "a permittivity put makes the content non-empty")

    raises(TypeError, lambda: setattr(problem, "ReferencedFile", "x.mod"),
           "a plain put of ReferencedFile names the forms", "SetReferencedFile(kind, value)")
    raises(TypeError, lambda: problem.SetReferencedFile("x.mod"),
           "SetReferencedFile without its kind")
    raises(calvora.ComError, lambda: content.SetPermittivityX(False, -1.0),
           "a negative permittivity is refused by the server")

    # ---- Solve; the plot's x range, its puts and the optional Instant ----
    problem.SolveProblem(False)
    check(problem.Solved is True, "the problem is solved")
    problem.AnalyzeResults()
    result = problem.Result
    contour = result.GetFieldWindow(1).Contour
    contour.Delete(True)
    r0, r1 = 0.012, 0.018
    contour.AddLineTo(app.PointXY(0.0, r0), 0.0)
    contour.AddLineTo(app.PointXY(0.0, r1), 0.0)
    picture = result.GetXYPlotWindow(contour).Picture
    near(picture.XRange(0), 0.0, 1e-9, "the x range starts at the contour's start")
    near(picture.XRange[1], r1 - r0, 1e-7, "the x range ends at the contour's length")
    picture.SetXRange(1, 0.004)
    picture.XRange[0] = 0.001
    near(picture.XRange[1], 0.004, 1e-12, "XRange set with SetXRange")
    near(picture.XRange(0), 0.001, 1e-12, "XRange set by index")
    raises(calvora.ComError, lambda: picture.SetXRange(0, float("inf")),
           "an infinite end is refused")
    # The y range (single precision) and a curve's visibility (the
    # potential, id 0), each set both ways and read both ways.
    picture.SetYRange(1, 120.5)
    picture.YRange[0] = 10.25
    check(picture.YRange(1) == 120.5 and picture.YRange[1] == 120.5, "YRange set with SetYRange")
    check(picture.YRange(0) == 10.25 and picture.YRange[0] == 10.25, "YRange set by index")
    picture.CurveVisible[0] = False
    check(picture.CurveVisible(0) is False and picture.CurveVisible[0] is False,
          "a curve hidden by index")
    picture.SetCurveVisible(0, True)
    check(picture.CurveVisible(0) is True and picture.CurveVisible[0] is True,
          "a curve shown with SetCurveVisible")

    # ---- Optional parameters: Instant of a complex value and vector ----
    # The AC slab's values at its centre, made exact by puts.
    slab = os.path.join(private, "ac_slab")
    shutil.copytree(os.path.join(examples, "ac_slab"), slab, ignore=shutil.ignore_patterns("*.res"))
    ac = app.Problems.Open(os.path.join(slab, "ac_slab.pbm"))
    ac.SolveProblem(False)
    check(ac.Solved is True, "the AC slab is solved")
    ac.AnalyzeResults()
    centre = ac.Result.GetLocalValues(app.PointXY(0.0, 0.005))
    value = centre.MagnPotential
    value.Re = 3.0
    value.Im = 4.0
    vector = centre.FluxDensity
    vector.Re = app.PointXY(1.0, 2.0)
    vector.Im = app.PointXY(-2.0, 0.5)
    # (phase in degrees): re cos + im sin, for the value and each coordinate
    for phase in (0.0, 90.0, 180.0, 30.0, -45.0):
        c, s = math.cos(math.radians(phase)), math.sin(math.radians(phase))
        near(value.Instant(phase), 3.0 * c + 4.0 * s, 1e-12, "Instant(%g)" % phase)
        near(value.Instant[phase], 3.0 * c + 4.0 * s, 1e-12, "Instant[%g]" % phase)
        point = vector.Instant(phase)
        near(point.X, 1.0 * c - 2.0 * s, 1e-12, "vector Instant(%g).X" % phase)
        near(point.Y, 2.0 * c + 0.5 * s, 1e-12, "vector Instant(%g).Y" % phase)
    # A fresh result's phase is 0: the stored phase reads as Instant(0).
    near(value.Instant(), 3.0, 1e-12, "Instant() takes the stored phase")
    near(value.Instant, 3.0, 1e-12, "the attribute Instant is its value")
    check(isinstance(value.Instant, float) and value.Instant + 1.0 == 4.0,
          "the attribute Instant is a number and computes as one")
    near(vector.Instant().Y, 2.0, 1e-12, "vector Instant() takes the stored phase")
    near(vector.Instant.X, 1.0, 1e-12, "the attribute Instant of a vector is its point")
    near(vector.Instant(90.0).X, -2.0, 1e-12, "and calling that point reads Instant again")
    near(vector.Instant[90.0].Y, 0.5, 1e-12, "and so does indexing it")
    raises(TypeError, lambda: value.Instant(1.0, 2.0), "Instant with two phases", "at most 1")
    ac.Close(False, "")

    # ---- Truthiness and len ----
    problem.LoadModel()
    # (object, what, has a Count)
    objects = [
        (app, "the application", False),
        (problem, "a problem", False),
        (contour, "a contour", False),
        (app.PointXY(0.0, 0.0), "a point at the origin", False),
        (app.Problems, "the problems", True),
        (problem.Model.Shapes, "the shapes", True),
        (problem.DataDoc.Labels(calvora.cvEdge), "the edge labels", True),
    ]
    for obj, what, counted in objects:
        check(bool(obj) is True, what + " is true")
        check((not obj) is False, what + " is not false")
        if counted:
            check(len(obj) == obj.Count and len(obj) > 0, "len of %s is its Count" % what)
        else:
            raises(TypeError, lambda: len(obj), "len of %s" % what, "no len()")

    # ---- Finding one's way ----
    names = dir(problem)
    check("SolveProblem" in names and "ReferencedFile" in names and
          "SetReferencedFile" in names and "Name" in names,
          "dir() of a problem lists its members, its base's and the setters")
    check("SolveProblem" not in dir(app), "dir() of the application is its own")
    check(repr(problem) == "<calvora.IProblem>", "repr names the interface: %r" % repr(problem))
    check(repr(content) == "<calvora.LabelBlockES>", "repr of a block content: %r" % repr(content))
    text = pydoc.render_doc(problem.ReferencedFile, renderer=pydoc.plaintext)
    check("ReferencedFile(kind: int, /) -> str" in text and "SetReferencedFile" in text,
          "help(ReferencedFile) shows its arguments and how to set it: %r" % text)
    text = pydoc.render_doc(app.Problems.Open, renderer=pydoc.plaintext)
    check("Open(path: str, /) -> IDocument" in text, "help(Open): %r" % text)
    # The type stub beside the module describes the same interfaces.
    stub_path = os.path.join(os.path.dirname(calvora.__file__), "calvora.pyi")
    check(os.path.isfile(stub_path), "calvora.pyi lies beside the module")
    with open(stub_path, encoding="utf-8") as f:
        stub = ast.parse(f.read())
    classes = {node.name: node for node in stub.body if isinstance(node, ast.ClassDef)}
    for obj in (app, problem, content, picture, app.Problems, contour):
        check(repr(obj)[len("<calvora."):-1] in classes, "the stub has %r" % obj)
    own = {node.name for node in classes["IProblem"].body if isinstance(node, ast.FunctionDef)}
    check({"SolveProblem", "ReferencedFile", "SetReferencedFile", "Solved"} <= own and
          [b.id for b in classes["IProblem"].bases] == ["IDocument"],
          "the stub's IProblem: its members, the setter, its base")
    raises(AttributeError, lambda: problem.NoSuchMember, "an unknown member")
    raises(calvora.ComError, lambda: problem.NoSuchMember, "an unknown member is a ComError too")
    check(not hasattr(problem, "NoSuchMember") and hasattr(problem, "Solved"),
          "hasattr tells members from other names")

    app.Quit()
    app = None
finally:
    # A failure above leaves the program running: it ends before its folder
    # goes, so that it writes nothing there afterwards.
    if app is not None:
        try:
            app.Quit()
        except calvora.ComError:
            pass
    private_folder.remove(private)

sys.exit(1 if failures else 0)
