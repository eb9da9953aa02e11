"""A script drives conducting AC magnetics blocks by a source voltage
through the calvora module in another process, and reads back what that
voltage drives: the local source voltage and current densities, the
"Source current" and "Total current" integrals and the impedance U / I,
against closed forms.

A conducting block's source is a voltage: in a plane problem the voltage U
across the problem's depth l (J0 = sigma U / l), in an axisymmetric one the
voltage U per turn (J0 = sigma U / (2 pi r)).

1. A copy of the shipped ac_slab (copper, -d < x < d, height h), its faces
   held at A = 0, the copper's source a voltage U = 2 V across a depth of
   l = 0.25 m (not 1 m, so that U and U / l differ):
   - at 1 mHz (no skin effect): the local source voltage reads U = 2 V
     ("Source voltage across depth", V), as the label sheet takes it;
     E0 = U / l = 8 V/m, J0 = sigma U / l = 4.64e8 A/m^2,
     A(centre) - A(face) = mu0 sigma (U / l) d^2 / 2 = 2.9154e-2 Wb/m, the
     source and total currents sigma (U / l) 2 d h = 185,600 A,
     Z = U / I = l / (sigma 2 d h) = 1.078e-5 ohm, the slab's resistance
     over that depth;
   - at 50 Hz, the slab's skin effect: with k = (1 + j) / delta and
     delta = 1 / sqrt(pi f mu0 sigma), E(x) = E0 cosh(k x) / cosh(k d), so
     I = sigma E0 h 2 tanh(k d) / k and Z = U / I = l k / (2 sigma h
     tanh(k d)).
2. An axisymmetric copper ring, a <= r <= b (10 to 20 mm), 0 <= z <= L,
   built from nothing, driven by U per turn at 1 mHz: J0 = sigma U / (2 pi
   r), I = sigma U L ln(b / a) / (2 pi), Z = 2 pi / (sigma L ln(b / a)).

It runs in a private registry and runtime folder and quits the program it
started; it exits with 1 when a value is off.
"""

import cmath
import math
import os
import shutil
import subprocess
import sys
import tempfile

import private_folder

MU0 = 4e-7 * math.pi
SIGMA = 5.8e7                 # copper, S/m (the examples' value)
D, H = 0.01, 0.02             # the slab's half width and height, metres
DEPTH = 0.25                  # the slab problem's depth, metres
U_SLAB = 2.0                  # volts across that depth: 8 V/m
A_RING, B_RING, L_RING = 0.01, 0.02, 0.02
U_RING = 1e-3                 # volts per turn

calvex = os.environ["CALVORA_CALVEX"]
examples = os.environ["CALVORA_EXAMPLES"]
private = tempfile.mkdtemp(prefix="calvora-acvolts-")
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
    print(("ok     " if condition else "FAILED ") + what)
    if not condition:
        failures.append(what)


def near(value, expected, relative, what):
    check(abs(value - expected) <= relative * abs(expected),
          "%s: %.7g (expected %.7g within %g %%)" % (what, value, expected, 100 * relative))


def near_complex(value, expected, relative, what):
    check(abs(value - expected) <= relative * abs(expected),
          "%s: %s (expected %s within %g %%)" % (what, value, expected, 100 * relative))


def complex_of(value):
    return complex(value.Re, value.Im)


def solved_result(problem, what):
    problem.SolveProblem(False)
    check(problem.Solved is True, what + " is solved")
    problem.AnalyzeResults()
    return problem.Result


def source_voltage_quantity(result, point):
    """The local quantity that names the source voltage: (name, unit)."""
    for quantity in result.GetLocalQuantities(point):
        if quantity.Name.startswith("Source voltage"):
            return quantity.Name, quantity.Unit
    return None, None


def block_currents(result, label):
    """The source and total currents over a label's blocks (A)."""
    contour = result.GetFieldWindow(1).Contour
    contour.Delete(True)
    check(contour.AddLabelBlocks(label) is True, "the contour goes round " + label)
    source = complex_of(result.GetIntegral(5019, contour).Value)
    total = complex_of(result.GetIntegral(5018, contour).Value)
    return source, total


app = None
try:
    subprocess.run([calvex, "/Regserver"], check=True)
    import calvora

    app = calvora.CreateObject("Calvora.Application")

    # ---- 1. The slab, driven by U across a depth of 0.25 m ----
    folder = os.path.join(private, "ac_slab")
    shutil.copytree(os.path.join(examples, "ac_slab"), folder,
                    ignore=shutil.ignore_patterns("*.res"))
    problem = app.Problems.Open(os.path.join(folder, "ac_slab.pbm"))
    problem.Depth = DEPTH
    problem.Frequency = 1e-3
    data = problem.DataDoc
    copper = data.Labels(calvora.cvBlock)["Copper"]
    content = copper.Content
    content.LoadingValue = U_SLAB
    copper.Content = content
    faces = data.Labels(calvora.cvEdge)["Faces"]
    condition = faces.Content
    condition.DirichletValue = 0.0
    faces.Content = condition
    near(data.Labels(calvora.cvBlock)["Copper"].Content.LoadingValue, U_SLAB, 1e-7,
         "the copper's source voltage is stored as given (V)")
    data.Save()
    problem.Save()

    e0 = U_SLAB / DEPTH
    area = 2 * D * H
    result = solved_result(problem, "the slab at 1 mHz")
    centre = result.GetLocalValues(app.PointXY(0.0, H / 2))
    near_complex(complex_of(centre.ElectroPotential), U_SLAB, 1e-4,
                 "source voltage at the centre: U across the depth, as given (V)")
    name, unit = source_voltage_quantity(result, app.PointXY(0.0, H / 2))
    check(name == "Source voltage across depth" and unit == "V",
          "a plane problem's source voltage is across the depth: %s (%s)" % (name, unit))
    centre_point = app.PointXY(0.0, H / 2)
    local = [q.GetValue(centre_point, None).Abs
             for q in result.GetLocalQuantities(centre_point)
             if q.Name == "Source voltage across depth"]
    check(len(local) == 1 and abs(local[0] - U_SLAB) <= 1e-4 * U_SLAB,
          "the local value of the source voltage reads U = %g V: %r" % (U_SLAB, local))
    near_complex(complex_of(centre.Jsource), SIGMA * e0, 1e-4,
                 "source current density: sigma U / l (A/m^2)")
    near_complex(complex_of(centre.Jtotal), SIGMA * e0, 1e-3,
                 "total current density at 1 mHz (A/m^2)")
    face = result.GetLocalValues(app.PointXY(D, H / 2))
    rise = complex_of(centre.MagnPotential) - complex_of(face.MagnPotential)
    near(rise.real, MU0 * SIGMA * e0 * D * D / 2, 0.005,
         "A(centre) - A(face) = mu0 sigma (U / l) d^2 / 2 (Wb/m)")
    source, total = block_currents(result, "Copper")
    near_complex(source, SIGMA * e0 * area, 0.002, "Source current: sigma (U / l) area (A)")
    near_complex(total, SIGMA * e0 * area, 0.002, "Total current at 1 mHz (A)")
    resistance = DEPTH / (SIGMA * area)
    near_complex(U_SLAB / total, resistance, 0.002,
                 "Z = U / I at 1 mHz against the resistance l / (sigma area) (ohm)")

    problem.Frequency = 50.0
    problem.Save()
    result = solved_result(problem, "the slab at 50 Hz")
    delta = 1 / math.sqrt(math.pi * 50.0 * MU0 * SIGMA)
    k = (1 + 1j) / delta
    z_skin = DEPTH * k / (2 * SIGMA * H * cmath.tanh(k * D))
    source, total = block_currents(result, "Copper")
    near_complex(source, SIGMA * e0 * area, 0.002,
                 "Source current at 50 Hz is the source's alone (A)")
    near_complex(U_SLAB / total, z_skin, 0.01,
                 "Z = U / I at 50 Hz against l k / (2 sigma h tanh(k d)) (ohm)")
    check(abs(U_SLAB / total) > 1.05 * resistance, "the skin effect raises |Z| above R")

    # ---- 2. The axisymmetric ring, driven by U per turn ----
    problem = app.Problems.Add()
    problem.ProblemType = calvora.cvTimeHarmonicMagnetics
    problem.Class = calvora.cvAxisymmetric
    problem.LengthUnits = calvora.cvMeters
    problem.Frequency = 1e-3
    problem.SaveAs(os.path.join(private, "ring.pbm"))
    problem.SetReferencedFile(calvora.cvModelFile, "ring.mod")
    problem.SetReferencedFile(calvora.cvDataFile, "ring.dhe")
    problem.LoadModel()
    model = problem.Model
    model.LengthUnits = calvora.cvMeters
    shapes = model.Shapes
    corners = [(0.0, A_RING), (L_RING, A_RING), (L_RING, B_RING), (0.0, B_RING)]
    for i in range(4):
        x0, y0 = corners[i]
        x1, y1 = corners[(i + 1) % 4]
        shapes.AddEdge(app.PointXY(x0, y0), app.PointXY(x1, y1), 0.0)
    check(shapes.Blocks.Count == 1, "the ring's section is one block (%d)" % shapes.Blocks.Count)
    shapes.Vertices.Spacing = 5e-4
    shapes.Blocks.Label = "Copper"
    shapes.Edges.Label = "Wall"
    data = problem.DataDoc
    copper = data.Labels(calvora.cvBlock).Add()
    copper.Name = "Copper"
    content = copper.Content
    content.SetPermeabilityX(False, 1.0)
    content.SetPermeabilityY(False, 1.0)
    content.Conductivity = SIGMA
    content.LoadingValue = U_RING
    copper.Content = content
    wall = data.Labels(calvora.cvEdge).Add()
    wall.Name = "Wall"
    condition = wall.Content
    condition.DirichletValue = 0.0
    wall.Content = condition
    shapes.BuildMesh(True)
    for document in (model, data, problem):
        document.Save()
    result = solved_result(problem, "the ring at 1 mHz")
    r = 0.015
    point = result.GetLocalValues(app.PointXY(L_RING / 2, r))
    near_complex(complex_of(point.ElectroPotential), U_RING, 1e-4,
                 "source voltage in the ring: U per turn (V)")
    name, unit = source_voltage_quantity(result, app.PointXY(L_RING / 2, r))
    check(name == "Source voltage per turn" and unit == "V",
          "an axisymmetric problem's source voltage is per turn: %s (%s)" % (name, unit))
    near_complex(complex_of(point.Jsource), SIGMA * U_RING / (2 * math.pi * r), 0.002,
                 "source current density at r = 15 mm: sigma U / (2 pi r) (A/m^2)")
    current = SIGMA * U_RING * L_RING * math.log(B_RING / A_RING) / (2 * math.pi)
    source, total = block_currents(result, "Copper")
    near_complex(source, current, 0.005, "Source current: sigma U L ln(b/a) / (2 pi) (A)")
    near_complex(total, current, 0.005, "Total current at 1 mHz (A)")
    near_complex(U_RING / total, 2 * math.pi / (SIGMA * L_RING * math.log(B_RING / A_RING)),
                 0.005, "Z = U / I against the ring's resistance (ohm)")
finally:
    if app is not None:
        try:
            app.Quit()
        except Exception as error:  # the program may already be gone
            print("Quit:", error, file=sys.stderr)
    private_folder.remove(private)

sys.exit(1 if failures else 0)
