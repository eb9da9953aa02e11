"""The documentation runs as written: every shell command block and Python
block of README.md, python/README.md, examples/*/README.md and
study/*/README.md, and every
script of examples/scripts/, run as a newcomer runs them, against the build.

    run_documentation.py CMAKE BUILD_DIR SOURCE_DIR [ROW_FILTER]

One table: each block (or script) is a named row. Blocks of a README run in
order in one private home, registry, runtime and data folder of the README's
own, in a work copy of the checkout (its examples/ copied, build/ the build
folder), so that what one block leaves (a registration, a running Calvex, a
folder it made and entered) is there for the next, as for the reader.

What a README says of the package is mapped to the build, as the READMEs'
build-tree forms say: the installed programs are the build's (on PATH), the
calvora module is the build's (PYTHONPATH), /usr/share/calvora/examples is
the work copy's examples/, "..." standing for the checkout is the work copy,
and the install prefix /opt/calvora is a private folder.

- A fenced block without a language, or sh/shell/console/bash, and an
  indented block are shell commands; "python" blocks are Python scripts.
- In a block whose lines start with "$ ", those lines (and the lines that a
  trailing backslash continues) are the commands, and the other lines are
  the output they show: each shown line ("..." stands for any lines) must be
  among the command's output, in that order.
- Every command must end with status 0.
- The build's Calvex is registered in each private registry before the
  first block, as the package's system registry layer registers the
  installed one for every user.
- A block that is not meant to run has, in the lines just above it, the
  reader's note "(Not run by the documentation test: <why>.)"; it is listed
  as not run, with its reason.

Each README's processes (a Calvex left running for the reader, say) are
ended when its rows are done: this runner is their subreaper, so none
escapes. Exit 0 when every row ran as written; each failure is printed.
"""

import ctypes
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

if len(sys.argv) not in (4, 5):
    print(__doc__, file=sys.stderr)
    sys.exit(2)
CMAKE, BUILD, SOURCE = (os.path.realpath(p) for p in sys.argv[1:4])
ROW_FILTER = sys.argv[4] if len(sys.argv) == 5 else ""
BLOCK_TIMEOUT = 600

NOT_RUN = re.compile(r"\(Not run by the documentation test: ([^)]*)\)", re.IGNORECASE)
SHELL_LANGUAGES = ("", "sh", "shell", "console", "bash")

# Where a README's commands are meant to run, relative to the checkout:
# the top folder for the READMEs whose commands name build/ and examples/
# from there, the README's own folder otherwise (its commands name
# ../coaxial and files beside it).
WORKING_FOLDER = {
    "README.md": ".",
    "examples/atelion/README.md": ".",
    "examples/sondara/README.md": ".",
    "examples/scripts": ".",
    "python/README.md": ".",
}

# The build's program folders: the package's programs on PATH.
PROGRAM_FOLDERS = ["calvex", "converter/morphadex", "labeltool/app/program",
                   "labeltool/call/program"]


class Block:
    def __init__(self, readme, index, language, lines, not_run, title=None):
        self.title = title
        self.readme = readme
        self.index = index
        self.language = language
        self.lines = lines
        self.not_run = not_run

    @property
    def name(self):
        first = self.title or next((line for line in self.lines if line.strip()), "")
        return "%s block %d (%s)" % (self.readme, self.index, first.strip()[:60])


def note_above(lines, start):
    """The not-run note in the few lines above a block, if any."""
    found = NOT_RUN.search(" ".join(line.strip() for line in lines[max(0, start - 4):start]))
    return found.group(1) if found else None


def extract_blocks(readme):
    """The fenced and indented code blocks of a README."""
    with open(os.path.join(SOURCE, readme), encoding="utf-8") as f:
        lines = f.read().splitlines()
    blocks = []
    i = 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^```\s*([\w-]*)\s*$", line)
        if fence:
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            blocks.append(Block(readme, len(blocks) + 1, fence.group(1).lower(),
                                lines[i + 1:end], note_above(lines, i)))
            i = end + 1
            previous_blank = False
            continue
        # An indented block: after a blank line, not inside a list item's
        # continuation (those are indented by three, not four, spaces here).
        if previous_blank and line.startswith("    ") and line.strip():
            end = i
            while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
                end += 1
            while end > i and not lines[end - 1].strip():
                end -= 1
            blocks.append(Block(readme, len(blocks) + 1, "",
                                [l[4:] for l in lines[i:end]], note_above(lines, i)))
            i = end
            previous_blank = False
            continue
        previous_blank = not line.strip()
        i += 1
    return blocks


def commands_of(block):
    """(command, shown output lines) pairs of a shell block."""
    prompted = any(line.startswith("$ ") for line in block.lines)
    pairs = []
    i = 0
    lines = block.lines
    while i < len(lines):
        line = lines[i]
        if prompted and not line.startswith("$ "):
            if pairs:
                pairs[-1][1].append(line)
            i += 1
            continue
        command = line[2:] if prompted else line
        while command.endswith("\\") and i + 1 < len(lines):
            i += 1
            command = command[:-1] + " " + lines[i].strip()
        if command.strip():
            pairs.append((command, []))
        i += 1
    return pairs


class Profile:
    """A README's private folders, work copy and environment."""

    def __init__(self, name):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="calvora-docs-"))
        os.chmod(self.root, 0o700)
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "checkout")
        self.prefix = os.path.join(self.root, "opt", "calvora")
        runtime = os.path.join(self.root, "runtime")
        for folder in (self.home, self.work, runtime, os.path.join(self.root, "tmp")):
            os.makedirs(folder, mode=0o700)
        shutil.copytree(os.path.join(SOURCE, "examples"), os.path.join(self.work, "examples"),
                        ignore=shutil.ignore_patterns("*.res", "*.cpp", "*.h", "CMakeLists.txt"),
                        symlinks=True)
        os.symlink(BUILD, os.path.join(self.work, "build"))
        path = [os.path.join(BUILD, folder) for folder in PROGRAM_FOLDERS]
        path += [os.path.dirname(CMAKE), "/usr/bin", "/bin"]
        self.env = {
            "PATH": ":".join(path),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "TMPDIR": os.path.join(self.root, "tmp"),
            "CALVORA_REGISTRY_ROOT": os.path.join(self.root, "registry"),
            # The build's programs read no system registry layer.
            "CALVORA_SYSTEM_REGISTRY": "",
            "PYTHONPATH": os.path.join(BUILD, "python"),
            "QT_QPA_PLATFORM": "offscreen",
            "LANG": "C.UTF-8",
        }
        self.cwd = os.path.join(self.work, WORKING_FOLDER.get(name, os.path.dirname(name)))
        # The package registers Calvex for every user (its system registry
        # layer); the build's Calvex stands in for it, registered as the
        # READMEs' build-tree steps register it.
        status, output = run([os.path.join(BUILD, "calvex", "Calvex"), "/Regserver"], self.env,
                             self.work)
        if status != 0:
            raise RuntimeError("Calvex /Regserver: exit %d\n%s" % (status, output))

    def mapped(self, text):
        """The package's paths in a command or script, mapped to the build's."""
        text = text.replace("/usr/share/calvora/examples", os.path.join(self.work, "examples"))
        text = text.replace("/opt/calvora", self.prefix)
        return re.sub(r"(?<![\w.])\.\.\./", self.work + "/", text)

    def run_shell(self, command):
        """Runs one command in bash where the last one left the reader; its
        status and output."""
        marker = os.path.join(self.root, "cwd")
        script = "cd %s || exit 1\n%s\n__status=$?\npwd > %s\nexit $__status\n" % (
            shell_quote(self.cwd), self.mapped(command), shell_quote(marker))
        done = run(["bash", "-c", script], self.env, self.cwd)
        if os.path.exists(marker):
            with open(marker, encoding="utf-8") as f:
                self.cwd = f.read().strip() or self.cwd
        return done

    def run_python(self, text):
        path = os.path.join(self.root, "block.py")
        with open(path, "w", encoding="utf-8") as f:
            f.write(self.mapped(text) + "\n")
        return run([sys.executable, path], self.env, self.cwd)

    def end(self):
        end_descendants()
        shutil.rmtree(self.root, ignore_errors=True)


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def run(argv, env, cwd):
    """Status and output of a command. The output goes to a file, not a
    pipe: a program it leaves running (a Calvex kept for the reader) keeps
    the output open, and the command has still ended."""
    with tempfile.TemporaryFile(dir=env["TMPDIR"]) as out:
        process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT)
        try:
            status = process.wait(timeout=BLOCK_TIMEOUT)
            suffix = ""
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            status, suffix = -1, "\n(no end within %d s)" % BLOCK_TIMEOUT
        out.seek(0)
        return status, out.read().decode("utf-8", "replace") + suffix


def shown_lines_found(shown, output):
    """Whether the shown output lines appear in the output, in order."""
    actual = [line.rstrip() for line in output.replace("\r", "\n").splitlines()]
    at = 0
    for line in shown:
        line = line.rstrip()
        if not line or line == "...":
            continue
        while at < len(actual) and actual[at] != line:
            at += 1
        if at == len(actual):
            return "shown line not in the output: %r" % line
        at += 1
    return None


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, encoding="utf-8", errors="replace") as f:
                stat = f.read()
            if int(stat[stat.rindex(")") + 2:].split()[1]) == pid:
                found.append(int(entry))
        except (OSError, ValueError):
            pass
    return found


def end_descendants():
    """Ends every process this runner adopted or started, and waits for it."""
    deadline = time.monotonic() + 10
    sig = signal.SIGTERM
    while True:
        pending = []
        stack = children_of(os.getpid())
        while stack:
            pid = stack.pop()
            pending.append(pid)
            stack.extend(children_of(pid))
        if not pending:
            return
        for pid in pending:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        time.sleep(0.2)
        for pid in pending:
            try:
                os.waitpid(pid, os.WNOHANG)
            except OSError:
                pass
        if time.monotonic() > deadline:
            sig = signal.SIGKILL


def readmes():
    names = ["README.md", "python/README.md"]
    for pattern in ("examples/*/README.md", "study/*/README.md"):
        names += sorted(os.path.relpath(p, SOURCE) for p in glob.glob(os.path.join(SOURCE, pattern)))
    return names


def main():
    # Orphans (a Calvex an automation client started, a program left
    # running in the background) come back to this runner, which ends them.
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    failures = []
    ran = skipped = 0

    def report(name, problem):
        failures.append(name)
        print("FAILED: %s\n%s" % (name, problem), file=sys.stderr)

    groups = [(name, extract_blocks(name)) for name in readmes()]
    # The scripts of examples/scripts/, run as a reader of examples/README.md
    # runs them from a build tree: Calvex registered once, the module on
    # PYTHONPATH, each script by its path.
    scripts = sorted(glob.glob(os.path.join(SOURCE, "examples", "scripts", "*.py")))
    groups.append(("examples/scripts", [
        Block("examples/scripts", i + 1, "",
              ["python3 examples/scripts/" + os.path.basename(script)], None,
              os.path.basename(script))
        for i, script in enumerate(scripts)]))
    for name, blocks in groups:
        blocks = [b for b in blocks if ROW_FILTER in b.name]
        if not blocks:
            continue
        profile = Profile(name)
        try:
            for block in blocks:
                if block.not_run is not None:
                    skipped += 1
                    print("NOT RUN: %s: %s" % (block.name, block.not_run))
                    continue
                if block.language not in SHELL_LANGUAGES + ("python",):
                    report(block.name, "a block of language %r is neither run nor marked as not "
                           "run" % block.language)
                    continue
                ran += 1
                start = time.monotonic()
                if block.language == "python":
                    status, output = profile.run_python("\n".join(block.lines))
                    if status != 0:
                        report(block.name, "exit %d:\n%s" % (status, output))
                else:
                    for command, shown in commands_of(block):
                        status, output = profile.run_shell(command)
                        if status != 0:
                            report(block.name, "%s\nexit %d:\n%s" % (command, status, output))
                            break
                        missing = shown_lines_found(shown, output)
                        if missing:
                            report(block.name, "%s\n%s; the output:\n%s" % (command, missing,
                                                                          output))
                            break
                print("ran (%.1f s): %s" % (time.monotonic() - start, block.name))
        finally:
            profile.end()
    print("%d rows ran, %d not run (marked in the READMEs), %d failed" % (ran, skipped,
                                                                        len(failures)))
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
