"""Writes a program's manual page (section 1, gzip-compressed as Debian
wants it) from what the program prints for --help.

    make_manpage.py PROGRAM OUTPUT.1.gz VERSION

The program runs with a private home, registry and runtime folder and Qt's
offscreen platform, so nothing of the caller's settings is read or written.
The first line of the help that starts with "Usage:" (and the lines that
continue it) becomes the synopsis; the whole text is the description, kept
as the program prints it. Exit 1 when the program prints no help.
"""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile

SUMMARIES = {
    "Calvex": "two-dimensional finite-element analysis: models, meshes, solves and results",
    "Atelion": "parametric studies of exploring objects on Calvex",
    "Atelpump": "one asynchronous operation of a study on the running Calvex",
    "Atelpoint": "solves the points of a parametric study in a process of its own",
    "Morphadex": "converts label data of Calvex problems",
    "TGD": "varies the labels of a Calvex problem and solves each variant",
    "TGDCall": "drives TGD from the command line",
    "sondara": "host of exploring objects built from the Sondara wizard's projects",
    "calvora-regsvr": "registers an in-process server library in the Calvora registry",
}


def roff_text(line):
    """One line of text as roff reads it literally."""
    line = line.replace("\\", "\\e").replace("-", "\\-")
    if line.startswith(".") or line.startswith("'"):
        line = "\\&" + line
    return line


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    program, output, version = sys.argv[1:4]
    name = os.path.basename(program)
    private = tempfile.mkdtemp(prefix="calvora-manpage-")
    try:
        os.chmod(private, 0o700)
        env = {
            "PATH": "/usr/bin:/bin",
            "HOME": private,
            "XDG_RUNTIME_DIR": private,
            "XDG_CONFIG_HOME": os.path.join(private, "config"),
            "XDG_DATA_HOME": os.path.join(private, "data"),
            "CALVORA_REGISTRY_ROOT": os.path.join(private, "registry"),
            "CALVORA_SYSTEM_REGISTRY": "",
            "QT_QPA_PLATFORM": "offscreen",
            "LANG": "C.UTF-8",
        }
        done = subprocess.run([program, "--help"], cwd=private, env=env, capture_output=True,
                              text=True, timeout=60)
    finally:
        shutil.rmtree(private, ignore_errors=True)
    text = (done.stdout or done.stderr).rstrip()
    if done.returncode != 0 or not text:
        print("%s --help printed no help (exit %d)" % (name, done.returncode), file=sys.stderr)
        return 1
    lines = text.splitlines()
    synopsis = []
    for i, line in enumerate(lines):
        if line.startswith("Usage:"):
            synopsis.append(line[len("Usage:"):].strip())
            for more in lines[i + 1:]:
                if not more.startswith(" ") or not more.strip():
                    break
                synopsis.append(more.strip())
            break
    page = [
        '.TH "%s" 1 "" "Calvora %s" "Calvora"' % (name.upper(), version),
        ".SH NAME",
        "%s \\- %s" % (roff_text(name), roff_text(SUMMARIES.get(name, "a Calvora program"))),
        ".SH SYNOPSIS",
    ]
    for i, line in enumerate(synopsis or [name]):
        if i:
            page.append(".br")
        page.append(roff_text(line))
    page += [".SH DESCRIPTION", "The program's own help (" + roff_text(name) + " \\-\\-help):",
             ".PP", ".nf"]
    page += [roff_text(line) if line.strip() else "" for line in lines]
    page += [".fi", ".SH SEE ALSO", "The help pages in /usr/share/calvora/help."]
    data = ("\n".join(page) + "\n").encode("utf-8")
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    # No name or time in the header: the same page compresses to the same
    # bytes at every build.
    with open(output, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
