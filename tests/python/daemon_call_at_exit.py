"""A script that ends while a call of its daemon thread is still waiting
for the program: the interpreter ends them as it exits, and the script's
exit status is its own (0), with no "terminate" or fatal error on its
standard error.

The script (this file run with the argument "client") starts Calvex
through calvora.CreateObject, stops the program (SIGSTOP) so that no call
can be answered, starts a daemon thread that calls a member, waits until
the thread is blocked in the call inside the module (its kernel state:
waiting in a system call other than a lock's futex, which is where it
would wait for the interpreter's lock), then exits. The test runs it
several times (the thread's end at exit races with the process's end) and
then lets each program go on and end, and leaves no process behind. It runs in a private registry and runtime folder."""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

RUNS = 8
# The system call numbers of x86-64 that a thread waiting for a lock sits
# in (futex); any other blocking call is the module's wait for the answer.
FUTEX = "202"


def client():
    import calvora

    app = calvora.CreateObject("Calvora.Application")
    server = app.Reserved20
    print(server, flush=True)
    os.kill(server, signal.SIGSTOP)
    entered = threading.Event()

    def call():
        entered.set()
        try:
            app.Models.Count
        except Exception:  # noqa: BLE001 (the program is gone by then)
            pass

    thread = threading.Thread(target=call, daemon=True)
    thread.start()
    entered.wait()

    def waiting_in_call(thread):
        try:
            with open("/proc/self/task/%d/syscall" % thread.native_id) as f:
                number = f.read().split()[0]
        except OSError:
            return False
        return number not in ("running", FUTEX)

    # Waits for the event it checks: the thread blocked in the module's
    # wait for an answer that cannot come.
    while not waiting_in_call(thread):
        time.sleep(0.01)
    print("waiting", flush=True)
    sys.exit(0)


def ended(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def end_program(servers):
    """Lets each stopped program go on and waits for its end (a program
    that has not ended after a long while is killed), then forgets it."""
    for server in servers:
        try:
            os.kill(server, signal.SIGCONT)
        except ProcessLookupError:
            pass
    for server in servers:
        for _ in range(3000):
            if ended(server):
                break
            time.sleep(0.01)
        else:
            os.kill(server, signal.SIGKILL)
    del servers[:]


def main():
    calvex = os.environ["CALVORA_CALVEX"]
    private = tempfile.mkdtemp(prefix="calvora-daemon-exit-")
    os.chmod(private, 0o700)
    env = dict(os.environ)
    env["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
    env["HOME"] = private
    env["XDG_DATA_HOME"] = os.path.join(private, "data")
    env["XDG_CONFIG_HOME"] = os.path.join(private, "config")
    env["XDG_RUNTIME_DIR"] = private
    env["QT_QPA_PLATFORM"] = "offscreen"
    failures = []
    servers = []
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import private_folder

    try:
        subprocess.run([calvex, "/Regserver"], check=True, env=env)
        for run in range(RUNS):
            # Into files, not pipes: the program the client starts inherits
            # them and holds them open after the client has gone.
            out_path = os.path.join(private, "client-%d.out" % run)
            err_path = os.path.join(private, "client-%d.err" % run)
            with open(out_path, "w") as out, open(err_path, "w") as err:
                done = subprocess.run([sys.executable, os.path.abspath(__file__), "client"],
                                      env=env, stdout=out, stderr=err, timeout=600)
            with open(out_path) as out, open(err_path) as err:
                done.stdout, done.stderr = out.read(), err.read()
            lines = done.stdout.split()
            if lines and lines[0].isdigit():
                servers.append(int(lines[0]))
            if "waiting" not in lines:
                failures.append("run %d: the call was never seen waiting: %r %r"
                                % (run, done.stdout, done.stderr))
            if done.returncode != 0:
                failures.append("run %d: exit status %d" % (run, done.returncode))
            for word in ("terminate", "FATAL"):
                if word in done.stderr:
                    failures.append("run %d: %r on standard error: %s"
                                    % (run, word, done.stderr.strip()))
            # The stopped program goes on, finds its client gone and ends
            # before the next run starts its own.
            end_program(servers)
    finally:
        end_program(servers)
        private_folder.remove(private)
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    if sys.argv[1:] == ["client"]:
        client()
    else:
        main()
