"""Every member of the object model that takes or gives an angle, used as a
script's author reads it: the member's own text (the docstring of the type
stub calvora.pyi, which help() shows too) names a unit, and the member is
driven with a value in that unit and compared with the geometry or the
analytic field it must give.

Geometry angles are in radians (drawing, points, moving and copying
shapes); the arcs of contours and the phases of AC values are in degrees.
A text that names the wrong unit makes a script draw another shape: an
AddEdge of 180 read as degrees is a 233 degree arc of 180 radians.

Runs against the build tree's module or an installed one (PYTHONPATH), with
CALVORA_CALVEX naming the program and CALVORA_EXAMPLES the examples, in a
registry, home and runtime folder of its own.
"""

import ast
import cmath
import math
import os
import shutil
import subprocess
import sys
import tempfile

import private_folder

calvex = os.environ["CALVORA_CALVEX"]
examples = os.environ["CALVORA_EXAMPLES"]
private = tempfile.mkdtemp(prefix="calvora-python-angles-")
os.chmod(private, 0o700)
os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
os.environ["HOME"] = private
os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
os.environ["XDG_RUNTIME_DIR"] = private
os.environ["QT_QPA_PLATFORM"] = "offscreen"
failures = []
app = None

EPS0 = 8.854187817e-12
MU0 = 4e-7 * math.pi
# The AC slab (examples/README.md): A at the centre plane for A = 1 on the
# faces, and the same with the faces' phase turned by 90 degrees.
SIGMA, FREQUENCY, D, H = 5.8e7, 50.0, 0.01, 0.02
DELTA = 1.0 / math.sqrt(math.pi * FREQUENCY * MU0 * SIGMA)
CENTRE = 1.0 / cmath.cosh(complex(1.0, 1.0) * D / DELTA)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)
    return condition


def near(value, expected, tolerance, what):
    check(abs(value - expected) <= tolerance,
          "%s: %.9g (expected %.9g)" % (what, value, expected))


def copy_example(name):
    folder = os.path.join(private, name)
    shutil.copytree(os.path.join(examples, name), folder, ignore=shutil.ignore_patterns("*.res"))
    return folder


def solved(problem, what):
    problem.SolveProblem(False)
    check(problem.Solved is True, what + " is solved")
    problem.AnalyzeResults()
    return problem.Result


def stub_texts():
    """{(class, member): docstring} of the type stub beside the module."""
    import calvora
    with open(os.path.join(os.path.dirname(calvora.__file__), "calvora.pyi"),
              encoding="utf-8") as f:
        stub = ast.parse(f.read())
    texts = {}
    for node in stub.body:
        if isinstance(node, ast.ClassDef):
            for member in node.body:
                if isinstance(member, ast.FunctionDef):
                    doc = ast.get_docstring(member)
                    if doc:
                        texts[(node.name, member.name)] = " ".join(doc.split())
    return texts


def only(shape_range, what):
    """The one shape of a range."""
    shapes = list(shape_range)
    check(len(shapes) == 1, "%s: one shape (%d)" % (what, len(shapes)))
    return shapes[0]


def positions(shape_range):
    return sorted((round(v.Point.X, 9) + 0.0, round(v.Point.Y, 9) + 0.0) for v in shape_range)


try:
    subprocess.run([calvex, "/Regserver"], check=True)

    import calvora

    texts = stub_texts()
    app = calvora.CreateObject("Calvora.Application")
    P = app.PointXY

    # ---- The model's geometry, in metres ----
    model = app.Models.Add()
    shapes = model.Shapes

    def add_edge():
        # A quarter turn over a chord of 20: radius 10 sqrt 2, centre below
        # the chord, since the arc runs counterclockwise from start to end.
        # Read as degrees, pi/2 would be a nearly straight arc of radius 730.
        edge = only(shapes.AddEdge(P(10.0, 0.0), P(-10.0, 0.0), math.pi / 2), "AddEdge")
        return [(edge.Radius, 10.0 * math.sqrt(2.0)), (edge.Center.X, 0.0),
                (edge.Center.Y, -10.0)]

    def add_edge_negative():
        # The sign turns the arc to the other side of its chord.
        edge = only(shapes.AddEdge(P(10.0, 30.0), P(-10.0, 30.0), -math.pi / 2),
                    "AddEdge, negative")
        return [(edge.Radius, 10.0 * math.sqrt(2.0)), (edge.Center.Y, 40.0)]

    def point_ra():
        p = app.PointRA(2.0, math.pi / 2)
        return [(p.X, 0.0), (p.Y, 2.0)]

    def point_angle_get():
        return [(P(0.0, 3.0).Angle, math.pi / 2), (P(-1.0, -1.0).Angle, -3 * math.pi / 4)]

    def point_angle_put():
        p = P(2.0, 0.0)
        p.Angle = math.pi
        return [(p.X, -2.0), (p.Y, 0.0)]

    def range_move_rotate():
        shapes.AddVertexXY(50.0, 0.0)
        moved = shapes.InCircle(P(50.0, 0.0), 0.1).Move(calvora.cvRotate, P(0.0, 0.0),
                                                        math.pi / 2)
        return [(a, b) for got, want in zip(positions(moved), [(0.0, 50.0)])
                for a, b in zip(got, want)]

    def range_copy_rotate():
        shapes.AddVertexXY(0.0, 70.0)
        copies = shapes.InCircle(P(0.0, 70.0), 0.1).Copy(calvora.cvRotate, P(0.0, 0.0),
                                                         math.pi / 2, 2)
        got = positions(copies)
        check(len(got) == 2, "ShapeRange.Copy rotate: two copies (%d)" % len(got))
        return [(a, b) for g, w in zip(got, [(-70.0, 0.0), (0.0, -70.0)]) for a, b in zip(g, w)]

    def range_copy_mirror():
        # The line through the origin at pi/4 is y = x.
        shapes.AddVertexXY(90.0, 0.0)
        copies = shapes.InCircle(P(90.0, 0.0), 0.1).Copy(calvora.cvMirror, P(0.0, 0.0),
                                                         math.pi / 4, 1)
        return [(a, b) for g, w in zip(positions(copies), [(0.0, 90.0)]) for a, b in zip(g, w)]

    def shape_move_rotate():
        vertex = shapes.AddVertexXY(110.0, 10.0)
        moved = only(vertex.Move(calvora.cvRotate, P(0.0, 0.0), math.pi), "Shape.Move")
        return [(moved.Point.X, -110.0), (moved.Point.Y, -10.0)]

    def shape_copy_rotate():
        vertex = shapes.AddVertexXY(0.0, 130.0)
        copy = only(vertex.Copy(calvora.cvRotate, P(0.0, 0.0), math.pi / 2, 1), "Shape.Copy")
        return [(copy.Point.X, -130.0), (copy.Point.Y, 0.0)]

    geometry_rows = [
        # name, (class, member) whose text names the unit, the words it holds, the check
        ("Shapes.AddEdge", ("Shapes", "AddEdge"), "that angle in radians", add_edge),
        ("Shapes.AddEdge with a negative angle", ("Shapes", "AddEdge"), "negative: clockwise",
         add_edge_negative),
        ("Application.PointRA", ("IApplication", "PointRA"), "angle (radians)", point_ra),
        ("Point.Angle read", ("Point", "Angle"), "in radians", point_angle_get),
        ("Point.Angle set", ("Point", "Angle"), "in radians", point_angle_put),
        ("ShapeRange.Move rotates", ("ShapeRange", "Move"), "by value radians",
         range_move_rotate),
        ("ShapeRange.Copy rotates", ("ShapeRange", "Copy"), "by i times value radians",
         range_copy_rotate),
        ("ShapeRange.Copy mirrors", ("ShapeRange", "Copy"), "at value radians from the x axis",
         range_copy_mirror),
        ("Shape.Move rotates", ("Shape", "Move"), "by value radians", shape_move_rotate),
        ("Shape.Copy rotates", ("Shape", "Copy"), "by i times value radians",
         shape_copy_rotate),
    ]

    # ---- Contours and field points of the solved coaxial line ----
    coaxial = copy_example("coaxial")
    coax_result = solved(app.Problems.Open(os.path.join(coaxial, "coaxial.pbm")),
                         "the coaxial line")
    R = 0.015

    def contour_arc():
        # A half circle of radius 15 mm: 180 degrees, length pi r.
        contour = coax_result.GetFieldWindow(1).Contour
        contour.Delete(True)
        contour.AddLineTo(P(R, 0.0), 0.0)
        check(contour.AddLineTo(P(-R, 0.0), 180.0) is True, "the contour takes the half circle")
        return [(contour.Length, math.pi * R)]

    def contour_quarter():
        # A quarter of that circle, drawn clockwise from (0, r) to (r, 0).
        contour = coax_result.GetFieldWindow(1).Contour
        contour.Delete(True)
        contour.AddLineTo(P(0.0, R), 0.0)
        contour.AddLineTo(P(R, 0.0), -90.0)
        return [(contour.Length, math.pi * R / 2)]

    def field_point_polar():
        # E points away from the inner conductor: at (0, r) straight up.
        # The field's direction carries the mesh's error (a few mrad).
        point = coax_result.GetLocalValues(P(0.0, R))
        return [(point.Angle, math.pi / 2), (point.Grad.Angle, math.pi / 2, 0.01)]

    result_rows = [
        ("Contour.AddLineTo half circle", ("Contour", "AddLineTo"), "that angle in degrees",
         contour_arc),
        ("Contour.AddLineTo clockwise quarter", ("Contour", "AddLineTo"), "negative: clockwise",
         contour_quarter),
        ("FieldPoint's polar form", ("Point", "Angle"), "in radians", field_point_polar),
    ]

    # ---- Phases of the AC slab ----
    slab = copy_example("ac_slab")
    slab_problem = app.Problems.Open(os.path.join(slab, "ac_slab.pbm"))
    slab_result = solved(slab_problem, "the AC slab")
    centre_point = P(0.0, H / 2)

    def complex_arg():
        value = slab_result.GetLocalValues(centre_point).MagnPotential
        return [(value.Arg, math.degrees(cmath.phase(CENTRE)))]

    def complex_arg_put():
        value = slab_result.GetLocalValues(centre_point).MagnPotential
        value.Arg = 90.0
        return [(value.Re, 0.0), (value.Im, abs(value.Abs))]

    def complex_instant():
        # Re cos(phase) + Im sin(phase): at 90 degrees the imaginary part.
        value = slab_result.GetLocalValues(centre_point).MagnPotential
        return [(value.Instant(90.0), CENTRE.imag), (value.Instant(180.0), -CENTRE.real)]

    def vector_max_phase():
        # B along y only: largest where its phase turns to a real value,
        # at -arg(By) (modulo 180 degrees).
        b = slab_result.GetLocalValues(P(D / 2, H / 2)).FluxDensity
        by = complex(b.Re.Y, b.Im.Y)
        expected = math.degrees(math.atan2(by.imag, by.real))
        turn = (b.MaxPhase - expected) % 180.0
        return [(min(turn, 180.0 - turn), 0.0)]

    def picture_phase():
        picture = slab_result.GetFieldWindow(1).Picture
        picture.Phase = 270.0
        return [(picture.Phase, -90.0)]

    def label_phase():
        # The faces' potential turned by 90 degrees turns the whole field:
        # j A at the centre.
        data = slab_problem.DataDoc
        faces = data.Labels(calvora.cvEdge)["Faces"]
        condition = faces.Content
        condition.DirichletPhaseValue = 90.0
        faces.Content = condition
        data.Save()
        turned = solved(slab_problem, "the AC slab with its faces at 90 degrees")
        value = complex(turned.GetLocalValues(centre_point).MagnPotential.Re,
                        turned.GetLocalValues(centre_point).MagnPotential.Im)
        expected = 1j * CENTRE
        return [(value.real, expected.real), (value.imag, expected.imag)]

    ac_rows = [
        ("ComplexValue.Arg read", ("ComplexValue", "Arg"), "in degrees", complex_arg),
        ("ComplexValue.Arg set", ("ComplexValue", "Arg"), "in degrees", complex_arg_put),
        ("ComplexValue.Instant", ("ComplexValue", "Instant"), "at a phase in degrees",
         complex_instant),
        ("ComplexVector.MaxPhase", ("ComplexVector", "MaxPhase"), "in degrees",
         vector_max_phase),
        ("FieldPicture.Phase", ("FieldPicture", "Phase"), "in degrees", picture_phase),
        ("LabelEdgeHE.DirichletPhaseValue", ("LabelEdgeHE", "DirichletPhaseValue"),
         "in degrees", label_phase),
    ]

    # The mesh's error at the slab's centre is about 2e-4 of |A|; geometry
    # is exact to the floats the model keeps.
    for rows, tolerance in ((geometry_rows, 1e-5), (result_rows, 2e-3 * R),
                            (ac_rows, 2e-3)):
        for name, (cls, member), words, run in rows:
            text = texts.get((cls, member), "")
            check(words in text, "%s: the text of %s.%s says %r: %r" % (name, cls, member,
                                                                         words, text))
            try:
                pairs = run()
            except calvora.ComError as error:
                check(False, "%s: %s" % (name, error))
                continue
            for index, (got, want, *own) in enumerate(pairs):
                # A value of its own error carries its tolerance; AC angles
                # (degrees) are held to the same share of a right angle.
                scale = tolerance if rows is not ac_rows or abs(want) < 1.0 else tolerance * 90
                near(got, want, own[0] if own else scale, "%s (%d)" % (name, index + 1))
finally:
    if app is not None:
        try:
            app.Quit()
        except Exception as error:  # the program may already be gone
            print("Quit:", error, file=sys.stderr)
    private_folder.remove(private)

if failures:
    print("%d failed" % len(failures), file=sys.stderr)
    sys.exit(1)
print("all angle units agree with their texts")
