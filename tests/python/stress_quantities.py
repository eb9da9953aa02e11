"""A user's script lists the quantities of stress results through the
calvora module: it solves a copy of the thick cylinder, reads
GetLocalQuantities and GetIntegralQuantities and checks each list's names and
ids, in a private registry and runtime folder."""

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
os.environ["XDG_RUNTIME_DIR"] = private
os.environ["HOME"] = private
os.environ["QT_QPA_PLATFORM"] = "offscreen"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


# (id, name, symbol) of every local quantity, in the catalogue's order; the
# object model gives symbols without their markup, so a Greek letter reads as
# its Latin key (s for sigma, t tau, e epsilon, g gamma, D Delta).
LOCAL = [
    (200, "Displacement", "u"),
    (201, "Tresca equivalent stress", "sT"),
    (202, "Von Mises equivalent stress", "sM"),
    (203, "Mohr-Coulomb equivalent stress", "sMC"),
    (204, "Drucker-Prager equivalent stress", "sDP"),
    (205, "Tsai-Hill criterion", "TH"),
    (206, "First principal stress", "s1"),
    (207, "Second principal stress", "s2"),
    (208, "Out-of-plane stress", "sz"),
    (209, "Normal stress, first component", "sx"),
    (210, "Normal stress, second component", "sy"),
    (211, "Shear stress", "txy"),
    (212, "Displacement, first component", "ux"),
    (213, "Displacement, second component", "uy"),
    (214, "Temperature difference", "DT"),
    (215, "Normal strain, first component", "ex"),
    (216, "Normal strain, second component", "ey"),
    (217, "Shear strain", "gxy"),
    (218, "First principal strain", "e1"),
    (219, "Second principal strain", "e2"),
    (220, "Out-of-plane strain", "ez"),
    # Measured against a contour's direction: in the catalogue, never in a
    # list of values at a point.
    (221, "Normal stress on the normal", "sn"),
    (222, "Normal stress on the tangent", "st"),
    (223, "Shear stress on the contour", "tnt"),
    (224, "Normal strain on the normal", "en"),
    (225, "Normal strain on the tangent", "et"),
    (226, "Shear strain on the contour", "ent"),
    (227, "Normal displacement", "un"),
    (228, "Tangential displacement", "ut"),
]
AT_A_POINT = [row for row in LOCAL if row[0] <= 220]

# (id, name) of the integrals of a stress problem, in the catalogue's order.
INTEGRAL = [
    (5500, "Length of the contour"),
    (5503, "Cross-section of the region"),
    (5501, "Surface of the contour"),
    (5502, "Volume of the region"),
    (5200, "Force"),
    (5201, "Torque"),
    (5202, "Elongation"),
]

try:
    subprocess.run([calvex, "/Regserver"], check=True)
    folder = os.path.join(private, "thick_cylinder")
    shutil.copytree(os.path.join(examples, "thick_cylinder"), folder,
                    ignore=shutil.ignore_patterns("*.res"))

    import calvora

    app = calvora.CreateObject("Calvora.Application")
    problem = app.Problems.Open(os.path.join(folder, "thick_cylinder.pbm"))
    problem.SolveProblem(False)
    check(problem.Solved is True, "the thick cylinder is solved")
    problem.AnalyzeResults()
    result = problem.Result

    cases = [
        # (what, point, expected rows)
        ("no point", None, AT_A_POINT),
        # Inside the steel, which has no strengths: no Tsai-Hill criterion.
        ("a point in the steel", app.PointXY(0.1, 0.1),
         [row for row in AT_A_POINT if row[0] != 205]),
        # Outside the cylinder no block decides: the whole list.
        ("a point outside", app.PointXY(0.5, 0.5), AT_A_POINT),
    ]
    for what, point, rows in cases:
        got = [(q.Id, q.Name, q.Symbol) for q in result.GetLocalQuantities(point)]
        check(got == rows, "%s: local list %r" % (what, got))
        quantities = result.GetLocalQuantities(point)
        check(quantities.Count == len(rows), "%s: Count %d" % (what, quantities.Count))

    locals_ = result.GetLocalQuantities(None)
    first = locals_.Item(1)
    check(first.Id == 200 and first.Unit == "m", "Item(1) is the displacement in m: %r"
          % ((first.Id, first.Unit),))
    by_name = locals_.Item("von mises equivalent stress")
    check(by_name.Id == 202 and by_name.Unit == "Pa", "Item by name ignores case")
    check(by_name.NeedsDirection is False and by_name.IsLocal is True, "a local value")

    integrals = result.GetIntegralQuantities(None)
    got = [(q.Id, q.Name) for q in integrals]
    check(got == INTEGRAL, "integral list without a contour: %r" % got)
    force = integrals.Item("Force")
    check(force.Symbol == "F" and force.Unit == "N" and force.IsIntegral is True,
          "the force: %r" % ((force.Symbol, force.Unit, force.IsIntegral),))

    # An open contour through the wall along y = 0: the integrals that need
    # a closed contour (cross-section, volume) and those of axisymmetric
    # problems (surface) go.
    contour = result.GetFieldWindow(1).Contour
    contour.Delete(True)
    contour.AddLineTo(app.PointXY(0.1, 0.0), 0.0)
    contour.AddLineTo(app.PointXY(0.2, 0.0), 0.0)
    got = [q.Id for q in result.GetIntegralQuantities(contour)]
    check(got == [5500, 5200, 5201, 5202], "integral list of an open contour: %r" % got)

    app.Quit()
finally:
    private_folder.remove(private)

sys.exit(1 if failures else 0)
