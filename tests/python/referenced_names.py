"""A new problem's files named by relative names, before or after its first
SaveAs, from a current folder that is not the problem's: a relative name is
taken against the problem's folder (the current folder while the problem has
none), so after SaveAs the model and the data are both beside the problem,
nothing of the problem is left in the current folder, and the solve finds
exactly the files the script wrote. Each row builds the coaxial capacitor
(radii a = 10 mm, b = 20 mm, 100 V) and checks its capacitance against
C' = 2 pi eps0 / ln(b / a) = 80.26 pF/m, from the charge inside a circle of
radius 15 mm.

A second table mostly starts from files that exist: the current folder (set
by the client) holds c2.mod and c2.des, copies of the coaxial example, and
the new problem names them by relative names before its first SaveAs into
another folder. One rule holds for the model and the data: a name whose file
can go beside the problem is taken along (copied, or written with the open
document's unsaved edits); a different file of that name already beside the
problem is never written over, and the name becomes the original's full
name; the user's own file linked beside the problem is simply found there.
A target folder that cannot be written, or documents never written whose
name another file beside the problem has, refuse the SaveAs in words, and
nothing new is in either folder. Each row then closes every document,
reopens the problem and solves it: C' = 2 pi eps0 eps_r / ln(b / a) within
1 %, with the user's labels and edits."""

import fcntl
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


def draw_and_label(app, problem, save=True):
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
    if save:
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


EXAMPLE = os.path.join(os.environ["CALVORA_EXAMPLES"], "coaxial")
ANOTHER_FILE = b"another file of the same name, not the user's\n"
# The immutable flag of a folder: no file is made in it, not even by the
# super-user, whom a folder's mode does not stop.
FS_IOC_GETFLAGS = 0x80086601
FS_IOC_SETFLAGS = 0x40086602
FS_IMMUTABLE_FL = 0x10
locked = []


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def listing(folder):
    return {name: read_bytes(os.path.join(folder, name)) for name in os.listdir(folder)}


def set_immutable(folder, on):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        flags = bytearray(8)
        fcntl.ioctl(fd, FS_IOC_GETFLAGS, flags, True)
        value = int.from_bytes(flags[:4], sys.byteorder)
        value = value | FS_IMMUTABLE_FL if on else value & ~FS_IMMUTABLE_FL
        fcntl.ioctl(fd, FS_IOC_SETFLAGS, value.to_bytes(4, sys.byteorder) + bytes(4))
    finally:
        os.close(fd)


def lock(folder):
    """Makes the folder one no file can be made in; False (said) when this
    system gives no such folder."""
    try:
        if os.geteuid() == 0:
            set_immutable(folder, True)
        else:
            os.chmod(folder, 0o555)
    except OSError as error:
        print("the unwritable folder cannot be made here: %s" % error)
        return False
    locked.append(folder)
    probe = os.path.join(folder, "probe")
    try:
        os.close(os.open(probe, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
    except OSError:
        return True
    os.remove(probe)
    unlock(folder)
    print("the unwritable folder cannot be made here: a file was made in it")
    return False


def unlock(folder):
    if os.geteuid() == 0:
        set_immutable(folder, False)
    else:
        os.chmod(folder, 0o700)
    locked.remove(folder)


def close_everything(app):
    """Closes the problems and every model and data document, so that what
    comes next is read from the files."""
    for documents in (app.Problems, app.Models, app.DataDocs(calvora.cvElectrostatics)):
        documents.Close()


def saved_names(app, folder, rows):
    """The second table: a new problem's files named relatively, saved under
    a path in another folder; each row ends solving the problem reopened."""
    c_analytic = 2 * math.pi * EPS0 / math.log(B / A)
    for row in rows:
        what = row["name"]
        stem = row["stem"]
        print("--- " + what)
        there = os.path.join(folder, row["slug"], "target")
        os.makedirs(there)
        if row["slug"] == "plain":
            # The script's own current folder, which the Calvex started for
            # it took along.
            here = os.getcwd()
            check(os.path.realpath(app.CurrentFolder) == os.path.realpath(here),
                  "%s: Calvex's current folder is the script's" % what)
        else:
            here = os.path.join(folder, row["slug"], "current")
            os.makedirs(here)
            app.CurrentFolder = here
        if not row["new"]:
            for ext in (".mod", ".des"):
                shutil.copyfile(os.path.join(EXAMPLE, "coaxial" + ext),
                                os.path.join(here, stem + ext))
        for beside in row["beside"]:
            with open(os.path.join(there, beside), "wb") as f:
                f.write(ANOTHER_FILE)
        for linked in row["linked"]:
            os.link(os.path.join(here, linked), os.path.join(there, linked))
        problem = app.Problems.Add()
        problem.ProblemType = calvora.cvElectrostatics
        problem.Class = calvora.cvPlaneParallel
        problem.LengthUnits = calvora.cvMeters
        problem.SetReferencedFile(calvora.cvModelFile, stem + ".mod")
        problem.SetReferencedFile(calvora.cvDataFile, stem + ".des")
        eps_r = 1.0
        nodes = None
        if row["new"]:
            problem.LoadModel()
            draw_and_label(app, problem, save=False)
        if row["unsaved"]:
            # Edits of both documents, not saved: a finer mesh and twice
            # the permittivity.
            problem.LoadModel()
            shapes = problem.Model.Shapes
            before = problem.NodeCount()
            shapes.RemoveMesh()
            shapes.Vertices.Spacing = H / 2
            shapes.BuildMesh(True)
            nodes = problem.NodeCount()
            check(nodes > before, "%s: the finer mesh has more nodes (%d, %d before)" %
                  (what, nodes, before))
            eps_r = 2.0
            air = problem.DataDoc.Labels(calvora.cvBlock)["Air"]
            content = air.Content
            content.SetPermittivityX(False, eps_r)
            content.SetPermittivityY(False, eps_r)
            air.Content = content
            check(problem.Model.Saved is False and problem.DataDoc.Saved is False,
                  "%s: the model and the data have unsaved edits" % what)
        originals = listing(here)
        if row["refused"]:
            beforehand = listing(there)
            unwritable = row["refused"] == "unwritable"
            if not unwritable or lock(there):
                try:
                    problem.SaveAs(os.path.join(there, stem + ".pbm"))
                    check(False, "%s: SaveAs fails" % what)
                except calvora.ComError as error:
                    said = error.description or ""
                    check(all(words in said for words in row["said"]) and
                          "Nothing was saved" in said,
                          "%s: SaveAs says why it failed: %r" % (what, said))
                if unwritable:
                    unlock(there)
                check(listing(there) == beforehand, "%s: nothing new in the target folder: %r" %
                      (what, sorted(os.listdir(there))))
                check(listing(here) == originals, "%s: nothing new in the current folder: %r" %
                      (what, sorted(os.listdir(here))))
                check(problem.ReferencedFile(calvora.cvModelFile) == stem + ".mod" and
                      problem.ReferencedFile(calvora.cvDataFile) == stem + ".des" and
                      problem.FullName == "",
                      "%s: the refused problem is as it was: %r, %r, %r" %
                      (what, problem.ReferencedFile(calvora.cvModelFile),
                       problem.ReferencedFile(calvora.cvDataFile), problem.FullName))
            if not unwritable:
                # Saved into a folder of its own instead.
                there = there + "-then"
                os.makedirs(there)
        target = os.path.join(there, stem + ".pbm")
        taken = [name for name in row["beside"] if os.path.exists(os.path.join(there, name))]
        try:
            problem.SaveAs(target)
        except calvora.ComError as error:
            check(False, "%s: SaveAs succeeds: %s" % (what, error.description))
            close_everything(app)
            continue
        check(listing(here) == originals,
              "%s: the current folder is as it was: %r" % (what, sorted(os.listdir(here))))
        for beside in taken:
            check(read_bytes(os.path.join(there, beside)) == ANOTHER_FILE,
                  "%s: the other %s beside the problem is not written over" % (what, beside))
        for linked in row["linked"]:
            check(os.path.samefile(os.path.join(here, linked), os.path.join(there, linked)),
                  "%s: %s beside the problem is still the user's own file" % (what, linked))

        def expected(ext):
            # Taken along (the name stays relative to the problem's folder)
            # or kept by the original's full name: one rule for both.
            along = stem + ext not in taken
            return along, os.path.join(there if along else here, stem + ext)

        for kind, ext in ((calvora.cvModelFile, ".mod"), (calvora.cvDataFile, ".des")):
            along, path = expected(ext)
            named = problem.ReferencedFile(kind)
            check(named == (stem + ext if along else path),
                  "%s: ReferencedFile(%d) %r" % (what, kind, named))
            check(os.path.isfile(path), "%s: %s is there" % (what, path))
            if along and ext == ".mod" and stem + ext in originals and not row["unsaved"]:
                check(read_bytes(path) == originals[stem + ext],
                      "%s: the model beside the problem is the user's" % what)
        close_everything(app)
        # Read back from the files alone.
        problem = app.Problems.Open(target)
        for kind, ext in ((calvora.cvModelFile, ".mod"), (calvora.cvDataFile, ".des")):
            path = expected(ext)[1]
            check(os.path.realpath(problem.ReferencedFile(kind)) == os.path.realpath(path),
                  "%s: reopened, ReferencedFile(%d) is %s" % (what, kind, path))
        data = problem.DataDoc
        names = sorted(data.Labels(kind).Item(i).Name for kind in (calvora.cvBlock, calvora.cvEdge)
                       for i in range(1, data.Labels(kind).Count + 1))
        check(names == ["Air", "Inner", "Outer"], "%s: reopened, the labels %r" % (what, names))
        if nodes is not None:
            check(problem.NodeCount() == nodes, "%s: reopened, the edited mesh (%d nodes)" %
                  (what, problem.NodeCount()))
        try:
            problem.SolveProblem(False)
        except calvora.ComError as error:
            check(False, "%s: the reopened problem solves: %s" % (what, error.description))
            close_everything(app)
            continue
        c = capacitance(app, problem)
        expected_c = eps_r * c_analytic
        check(abs(c - expected_c) <= 0.01 * expected_c,
              "%s: C' %.5g F/m (2 pi eps0 %g / ln(b/a) = %.5g F/m within 1 %%)" %
              (what, c, eps_r, expected_c))
        close_everything(app)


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

    # (name, folder, stem; the first row's current folder is the script's,
    # the others' are set through CurrentFolder; new: the current folder
    # holds nothing of the names and the script draws and labels without
    # saving; beside: other files of the names already beside the problem;
    # linked: the user's own files linked there; unsaved: edits of the open
    # model and data left unsaved; refused: why the first SaveAs fails, and
    # the words it says)
    rows = [
        {"name": "existing files, nothing of their names beside the problem",
         "slug": "plain", "stem": "c2", "new": False, "beside": [], "linked": [],
         "unsaved": False, "refused": None},
        {"name": "another c2.mod already beside the problem",
         "slug": "model-there", "stem": "c2", "new": False, "beside": ["c2.mod"], "linked": [],
         "unsaved": False, "refused": None},
        {"name": "another c2.des already beside the problem",
         "slug": "data-there", "stem": "c2", "new": False, "beside": ["c2.des"], "linked": [],
         "unsaved": False, "refused": None},
        {"name": "the user's own c2.mod beside the problem (a second link)",
         "slug": "same-file", "stem": "c2", "new": False, "beside": [], "linked": ["c2.mod"],
         "unsaved": False, "refused": None},
        {"name": "the open model and data with unsaved edits",
         "slug": "unsaved", "stem": "c2", "new": False, "beside": [], "linked": [],
         "unsaved": True, "refused": None},
        {"name": "a target folder that cannot be written, then can",
         "slug": "unwritable", "stem": "c2", "new": False, "beside": [], "linked": [],
         "unsaved": False, "refused": "unwritable", "said": ["c2.mod", "cannot be made"]},
        {"name": "new documents, another c3.mod beside the problem",
         "slug": "new-model-there", "stem": "c3", "new": True, "beside": ["c3.mod"],
         "linked": [], "unsaved": False, "refused": "beside",
         "said": ["c3.mod", "not written over"]},
    ]
    saved_names(app, os.path.join(private, "existing"), rows)

    app.Quit()
    app = None
finally:
    if app is not None:
        try:
            app.Quit()
        except Exception:
            pass
    for folder in list(locked):
        unlock(folder)
    os.chdir(os.path.dirname(private))
    private_folder.remove(private)

sys.exit(1 if failures else 0)
