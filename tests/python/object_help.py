"""What a script's author learns from the calvora module alone, against
solved copies of the coaxial, current slab, heat slab, AC slab and thick
cylinder examples:

- help() / pydoc.render_doc of the live Application, a Problem, its Model
  and its Result shows the interface's name and every member of the object
  model's lists for those interfaces, each with its meaning, and whether it
  is read only or can be set;
- the type stub calvora.pyi gives each member the same meaning as a
  docstring, and every enumeration constant the value the live module
  answers;
- a put or an argument of the wrong type says what the member takes and
  what it got, and changes nothing;
- every member that help/object_model.htm lists as not available in this
  build answers E_NOTIMPL through the module, so the page cannot drift.

Runs against the build tree's module or an installed one (PYTHONPATH),
with CALVORA_CALVEX naming the program, CALVORA_EXAMPLES the examples and
CALVORA_HELP_DIR the help folder, in a registry, home and runtime folder
of its own.
"""

import ast
import html
import math
import os
import pydoc
import re
import shutil
import subprocess
import sys
import tempfile

import private_folder

calvex = os.environ["CALVORA_CALVEX"]
examples = os.environ["CALVORA_EXAMPLES"]
help_dir = os.environ["CALVORA_HELP_DIR"]
private = tempfile.mkdtemp(prefix="calvora-python-help-")
os.chmod(private, 0o700)
os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
os.environ["HOME"] = private
os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
os.environ["XDG_RUNTIME_DIR"] = private
os.environ["QT_QPA_PLATFORM"] = "offscreen"
E_NOTIMPL = 0x80004001
DISP_E_TYPEMISMATCH = 0x80020005
failures = []
app = None

# The members of the object model's lists, by interface (a property's get
# and put are one name). IDocument's members belong to every document.
DOCUMENT = ["Application", "Name", "Path", "FullName", "Saved", "Windows", "Type", "Activate",
            "Close", "NewWindow", "Print", "PrintDirect", "Save", "SaveAs"]
APPLICATION = ["Application", "Name", "Parent", "Quit", "UserControl", "Path", "MainWindow",
               "Windows", "CurrentFolder", "Problems", "Models", "DataDocs", "ActiveProblem",
               "ActiveWindow", "PointXY", "PointRA", "Version", "Circuits", "RectangleLTRB",
               "EmptyRectangle", "Constants", "WorkingCopy",
               "SetClientWindow"]
PROBLEM = DOCUMENT + [
    "SolveProblem", "AnalyzeResults", "LoadModel", "Solved", "Model", "DataDoc", "LibraryDoc",
    "Result", "CanSolve", "Labels", "Solving", "ProblemType", "Class", "PlaneStrain",
    "LengthUnits", "Coordinates", "ReferencedFile", "Frequency", "Links", "TimeStep", "EndTime",
    "OutputStep", "OutputStart", "AutoTimeStep", "TimeStepping", "Nonlinear", "Precision",
    "RefineMesh", "NodeCount", "TimeHarmonic", "CircuitAllowed", "HasCircuit", "Circuit",
    "LoadCircuit", "Depth"]
MODEL = DOCUMENT + ["Shapes", "Selection", "Grid", "Attribute", "Attributes", "DeferUpdates",
                    "Refresh", "LengthUnits", "Export", "CreateExportSettings", "ImportDXF"]
RESULT = DOCUMENT + [
    "Export", "SavePictureState", "LoadPictureState", "GetLocalValues", "GetIntegral",
    "GetXYPlotWindow", "GetTableWindow", "Time", "TimeLayers", "GetTimePlotWindow",
    "GetTimeTableWindow", "Problem", "GetLocalQuantities", "GetIntegralQuantities",
    "GetSelectionIntegral", "GetFieldWindow", "CircuitResult", "CreateExportSettings"]
# Plain properties that can be set, and some that can only be read.
SETTABLE = {"IApplication": ["UserControl", "CurrentFolder"],
            "IProblem": ["Saved", "ProblemType", "Class", "Depth", "Frequency", "AutoTimeStep"],
            "IModel": ["DeferUpdates", "LengthUnits"],
            "IResult": ["Time"]}
READ_ONLY = {"IApplication": ["Name", "Version", "Problems"],
             "IProblem": ["Solved", "Model", "CanSolve", "FullName"],
             "IModel": ["Shapes", "Grid"],
             "IResult": ["Problem", "TimeLayers"]}


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)
    return condition


def sections(text):
    """pydoc's text of a class: {member: (section heading, its lines)}."""
    found = {}
    heading = ""
    name = None
    for line in text.splitlines():
        body = line[4:] if line.startswith(" |  ") else None
        if body is None:
            continue
        if body.endswith(" defined here:") or body.endswith(" inherited from calvora.Object:"):
            heading, name = body, None
        elif body and not body.startswith(" ") and heading and "-" * 10 not in body:
            name = re.match(r"\w+", body).group(0) if re.match(r"\w+", body) else None
            if name:
                found[name] = (heading, [body])
        elif name and body.startswith("    "):
            found[name][1].append(body.strip())
    return found


def has_meaning(lines):
    # A sentence beyond the member's forms: three words or more, ending in
    # a full stop.
    return any(len(line.split()) >= 3 and line.endswith(".") and "(a property" not in line
               and not line.startswith("(") for line in lines[1:])


def documented(obj, interface, members):
    text = pydoc.render_doc(obj, renderer=pydoc.plaintext)
    check(text.startswith("Python Library Documentation: %s in module calvora object" % interface),
          "help() of the object names %s: %r" % (interface, text[:120]))
    check(("class %s(" % interface) in text, "help() shows the class %s" % interface)
    entries = sections(text)
    for member in members:
        entry = entries.get(member)
        if not check(entry is not None, "help() of %s names %s" % (interface, member)):
            continue
        heading, lines = entry
        check("defined here" in heading,
              "%s.%s is a member of the interface's own class (%s)" % (interface, member, heading))
        check(has_meaning(lines), "%s.%s has a meaning in help(): %r" % (interface, member, lines))
    for member in SETTABLE.get(interface, []):
        heading, lines = entries.get(member, ("", []))
        check(heading.startswith("Data descriptors") and "read and set" in " ".join(lines),
              "%s.%s shows as a property that can be set: %r" % (interface, member, heading))
    for member in READ_ONLY.get(interface, []):
        heading, lines = entries.get(member, ("", []))
        check(heading.startswith("Readonly properties") and "read-only" in " ".join(lines),
              "%s.%s shows as read-only: %r" % (interface, member, heading))
    # The description is for people: the object still lists its members.
    listed = set(dir(obj))
    check(all(m in listed for m in members), "dir() of %s lists every member" % interface)
    return text


def wait_solved(problem, what):
    problem.SolveProblem(False)
    check(problem.Solved is True, what + " is solved")
    problem.AnalyzeResults()
    return problem.Result


def copy_example(name):
    folder = os.path.join(private, name)
    shutil.copytree(os.path.join(examples, name), folder, ignore=shutil.ignore_patterns("*.res"))
    return folder


try:
    subprocess.run([calvex, "/Regserver"], check=True)
    coaxial = copy_example("coaxial")

    import calvora

    app = calvora.CreateObject("Calvora.Application")
    problem = app.Problems.Open(os.path.join(coaxial, "coaxial.pbm"))
    problem.LoadModel()
    model = problem.Model
    result = wait_solved(problem, "the coaxial problem")

    # ---- help() of the live objects ----
    documented(app, "IApplication", APPLICATION)
    problem_text = documented(problem, "IProblem", PROBLEM)
    documented(model, "IModel", MODEL)
    documented(result, "IResult", RESULT)
    check("SolveProblem(async_: bool, /) -> SolvingState" in problem_text,
          "a method shows its arguments and result in help()")
    check("SetReferencedFile(kind: int, value: str, /)" in problem_text,
          "a property with arguments shows its setter in help()")
    check(isinstance(problem, calvora.Object) and type(problem).__name__ == "IProblem" and
          type(problem) is type(app.ActiveProblem), "one class per interface, under Object")
    check(problem.ProblemType == calvora.cvElectrostatics and result.Problem == problem,
          "members read as before through the interface's class")

    # ---- The stub: the same meanings, the live constants ----
    stub_path = os.path.join(os.path.dirname(calvora.__file__), "calvora.pyi")
    with open(stub_path, encoding="utf-8") as f:
        stub = ast.parse(f.read())
    classes = {node.name: node for node in stub.body if isinstance(node, ast.ClassDef)}
    shown = 0
    for node in classes["IProblem"].body:
        if isinstance(node, ast.FunctionDef) and not node.name.startswith("Set") and \
                not any(isinstance(d, ast.Attribute) for d in node.decorator_list):
            doc = ast.get_docstring(node)
            if check(doc, "the stub's IProblem.%s has a docstring" % node.name):
                check(doc in " ".join(problem_text.split()) or
                      " ".join(doc.split()) in " ".join(problem_text.split()),
                      "the stub's IProblem.%s says what help() says: %r" % (node.name, doc))
                shown += 1
    check(shown >= 35, "the stub documents IProblem's own members (%d)" % shown)
    constants = [(node.target.id, node.value.value) for node in stub.body
                 if isinstance(node, ast.AnnAssign) and isinstance(node.value, ast.Constant)]
    check(len(constants) > 80, "the stub gives the enumerations' constants (%d)" % len(constants))
    wrong = [(name, value, getattr(calvora, name, None)) for name, value in constants
             if getattr(calvora, name, None) != value]
    check(not wrong, "the stub's constants are the module's: %r" % wrong[:5])
    body = stub.body
    documented_constants = sum(
        1 for a, b in zip(body, body[1:]) if isinstance(a, ast.AnnAssign) and
        isinstance(b, ast.Expr) and isinstance(b.value, ast.Constant) and
        isinstance(b.value.value, str))
    check(documented_constants == len(constants), "every constant has a docstring")

    # ---- A value of the wrong type: what was expected, what came ----
    rows = [
        ("a problem kind as text", lambda: setattr(problem, "ProblemType", "electrostatics"),
         ["ProblemType takes a whole number", "calvora.cvElectrostatics",
          "got str 'electrostatics'"]),
        ("a frequency as text", lambda: setattr(problem, "Frequency", "fast"),
         ["Frequency takes a number", "got str 'fast'"]),
        ("a file kind as text", lambda: problem.SetReferencedFile("model", "other.mod"),
         ["kind (argument 1) takes a whole number", "calvora.cvModelFile", "got str 'model'"]),
        ("a point as a number", lambda: result.GetLocalValues(3.5),
         ["GetLocalValues takes an object of the interface Point", "got float 3.5"]),
    ]
    for name, action, texts in rows:
        try:
            action()
            check(False, name + ": no error")
        except calvora.ComError as error:
            check(error.hresult == DISP_E_TYPEMISMATCH, "%s: %#x" % (name, error.hresult))
            check(all(t in error.description for t in texts),
                  "%s: %r says %r" % (name, error.description, texts))
    check(problem.ProblemType == 0 and abs(problem.Frequency - 50.0) < 1e-9 and
          problem.ReferencedFile(0).endswith("coaxial.mod"), "the refused values changed nothing")

    # ---- The members the help page calls unavailable ----
    ac_slab = copy_example("ac_slab")
    ac_result = wait_solved(app.Problems.Open(os.path.join(ac_slab, "ac_slab.pbm")),
                            "the AC slab")
    cylinder = copy_example("thick_cylinder")
    stress_result = wait_solved(app.Problems.Open(os.path.join(cylinder, "thick_cylinder.pbm")),
                                "the thick cylinder")
    def plot_picture():
        # The picture of an XY plot along a radius between the conductors.
        contour = result.GetFieldWindow(1).Contour
        contour.Delete(True)
        contour.AddLineTo(app.PointXY(0.012, 0.0), 0.0)
        contour.AddLineTo(app.PointXY(0.018, 0.0), 0.0)
        return result.GetXYPlotWindow(contour).Picture

    reach = {
        "IDocument.Reserved16": lambda: problem.Reserved16(),
        "Window.Reserved24": lambda: app.MainWindow.Reserved24(0),
        "Shape.Reserved18": lambda: model.Shapes.Item(1).Reserved18(),
        "LabelBlock.Reserved10":
            lambda: problem.DataDoc.Labels(calvora.cvBlock)["Air"].Content.Reserved10(),
        "FieldPoint.Reserved16": lambda: result.GetLocalValues(app.PointXY(0.015, 0.0)).Reserved16(),
        "PlotPicture.Reserved18": lambda: plot_picture().Reserved18(),
        "IResult.GetTimePlotWindow": lambda: ac_result.GetTimePlotWindow(),
        "IResult.GetTimeTableWindow": lambda: stress_result.GetTimeTableWindow(None),
        "IResult.CircuitResult": lambda: stress_result.CircuitResult,
    }
    with open(os.path.join(help_dir, "object_model.htm"), encoding="utf-8") as f:
        page = f.read()
    start = page.find("<h2>Not available in this build</h2>")
    end = page.find("<h2>", start + 1)
    listed = re.findall(r"<li><code>(\w+\.\w+)</code>", page[start:end if end > 0 else None])
    check(start >= 0 and len(listed) >= 4, "the help page lists what is not available: %r" % listed)
    for entry in listed:
        action = reach.get(entry)
        if not check(action is not None, "the test reaches %s, which the help page names" % entry):
            continue
        try:
            action()
            check(False, "%s answers although the help page calls it not available" % entry)
        except calvora.ComError as error:
            check(error.hresult == E_NOTIMPL,
                  "%s answers E_NOTIMPL: %#x %s" % (entry, error.hresult, error.description))
    # What the page once called unavailable does answer.
    check(model.Shapes.Count > 0 and problem.DataDoc.Labels(calvora.cvBlock).Count > 0,
          "the model's shapes and the labels answer")
    contour = result.GetFieldWindow(1).Contour
    contour.Delete(True)
    check(contour.AddLabelEdges("Inner") is True, "a contour of the inner electrode")
    c = 2 * math.pi * 8.854187817e-12 / math.log(2.0)
    charge = abs(result.GetIntegral(calvora.cvKGrad_n_ds, contour).Abs)
    check(abs(charge / 100.0 - c) <= 0.01 * c,
          "the page's example gives the whole electrode: %.5g F/m (expected %.5g)"
          % (charge / 100.0, c))
    check("contour.AddLabelEdges(\"Inner\")" in html.unescape(page),
          "the page's capacitance example takes the whole electrode")

    # ---- The field point's vectors are what the help says, per kind ----
    # Grad is the first field vector (E, B), KGrad the material applied to
    # it (D, H): a user who reads KGrad as B in magnetics is off by 1/mu0.
    mu0 = 4e-7 * math.pi
    eps0 = 8.854187817e-12
    slab = copy_example("current_slab")
    slab_result = wait_solved(app.Problems.Open(os.path.join(slab, "current_slab.pbm")),
                              "the current slab")
    e_coax = 100.0 / (0.015 * math.log(2.0))
    b_slab = mu0 * 1e6 * 0.025
    field_rows = [
        # name, result, point, Grad magnitude, KGrad magnitude, texts of Grad, of KGrad
        ("electrostatics: coaxial at r = 15 mm", result, (0.015, 0.0), e_coax, eps0 * e_coax,
         "field strength E (V/m) in electrostatics", "flux density D (C/m2) in electrostatics"),
        ("magnetostatics: current slab at y = 25 mm", slab_result, (0.1, 0.025), b_slab,
         b_slab / mu0, "flux density B (T) in magnetostatics",
         "field intensity H (A/m) in magnetostatics"),
    ]
    field_stub = {node.name: ast.get_docstring(node) or ""
                  for node in classes["FieldPoint"].body if isinstance(node, ast.FunctionDef)}
    for name, res, (x, y), grad, kgrad, grad_text, kgrad_text in field_rows:
        point = res.GetLocalValues(app.PointXY(x, y))
        check(abs(point.Grad.R - grad) <= 0.02 * grad,
              "%s: Grad %.5g, expected %.5g" % (name, point.Grad.R, grad))
        check(abs(point.KGrad.R - kgrad) <= 0.02 * kgrad,
              "%s: KGrad %.5g, expected %.5g" % (name, point.KGrad.R, kgrad))
        check(grad_text in " ".join(field_stub.get("Grad", "").split()),
              "%s: the help of Grad says %r" % (name, grad_text))
        check(kgrad_text in " ".join(field_stub.get("KGrad", "").split()),
              "%s: the help of KGrad says %r" % (name, kgrad_text))

    # In heat transfer Grad points from hot to cold, as E does from high to
    # low potential: the slab is 100 degrees at x = 0 and cooled at x = L,
    # T = 100 - 400 x, so Grad = -grad T = (+400, 0) K/m and the heat flux
    # KGrad = k Grad = (+20000, 0) W/m2. A reader of "the temperature
    # gradient" would expect -400.
    heat = copy_example("heat_slab")
    heat_result = wait_solved(app.Problems.Open(os.path.join(heat, "heat_slab.pbm")),
                              "the heat slab")
    heat_point = heat_result.GetLocalValues(app.PointXY(0.05, 0.025))
    check(abs(heat_point.Grad.X - 400.0) <= 0.01 * 400.0 and abs(heat_point.Grad.Y) <= 4.0,
          "heat transfer: Grad = -grad T = (400, 0) K/m: (%.5g, %.5g)"
          % (heat_point.Grad.X, heat_point.Grad.Y))
    check(abs(heat_point.KGrad.X - 20000.0) <= 0.01 * 20000.0,
          "heat transfer: KGrad = the heat flux (20000, 0) W/m2: %.5g" % heat_point.KGrad.X)
    check("negative temperature gradient, -grad T (K/m, pointing from hot to cold), in heat "
          "transfer" in " ".join(field_stub.get("Grad", "").split()),
          "heat transfer: the help of Grad says it is -grad T")

    # ---- A new model is in metres; its unit keeps the physical size ----
    new_model = app.Models.Add()
    check(new_model.LengthUnits == calvora.cvMeters, "a new model's lengths are in metres")
    vertex = new_model.Shapes.AddVertexXY(10.0, 20.0)
    new_model.LengthUnits = calvora.cvMillimeters
    moved = vertex.Point
    check(abs(moved.X - 10000.0) < 1e-6 and abs(moved.Y - 20000.0) < 1e-6,
          "after LengthUnits = mm the vertex drawn at (10, 20) m reads (%g, %g)"
          % (moved.X, moved.Y))
    units_doc = " ".join(
        (ast.get_docstring(next(n for n in classes["IModel"].body
                                if isinstance(n, ast.FunctionDef) and n.name == "LengthUnits"))
         or "").split())
    check("a new model (Models.Add) is in metres" in units_doc and
          "keeps the model's physical size" in units_doc,
          "the stub's IModel.LengthUnits says the new unit and the kept size: %r" % units_doc)

    app.Quit()
    app = None
finally:
    if app is not None:
        try:
            app.Quit()
        except Exception:
            pass
    private_folder.remove(private)

sys.exit(1 if failures else 0)
