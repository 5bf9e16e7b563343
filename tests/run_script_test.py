#!/usr/bin/env python3
"""scripts/run on a machine without a desktop session, as a newcomer over ssh or in a container
meets it: no session bus, no display, a home of its own (never the user's keyring or data).

On a pseudo-terminal the password typed once creates the login keyring on the first start and
opens it on the next, which finds the same database; a wrong password ends with status 101. Without
a terminal, with no bus or with a bus that has no Secret Service, it ends at once with status 101,
before building anything. A Secret Service already running is used as it is, without asking.

    tests/run_script_test.py            (QUORVELLE_RUN_BUILD picks the build, debug by default)

The script runs from a copy of its own, beside a copy of the program the suite built and stand-ins
for scripts/bootstrap and scripts/build that only record how they were called: other tests run
that program meanwhile, so this one never rebuilds or relinks what they use.

Every process a run starts (the session bus, the keyring daemon, the server) is ended at the end of
each case, also when it fails.
"""
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONFIG = os.environ.get("QUORVELLE_RUN_BUILD", "debug")
ADDRESS = re.compile(rb"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})")
PASSWORD = "senha do teste, ç"

# Whatever could lead a run back to the user's own session.
SESSION_VARIABLES = ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL",
                     "SSH_AUTH_SOCK", "SECRET_BACKEND", "QUORVELLE_TEST_KEYRING_HOME")

BUS_WITHOUT_SERVICES = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def ccache_dir():
    # A build the run may still have to do keeps using the user's cache, not the temporary home's
    # (ccache's own default places, without asking ccache, which may wait for a free slot).
    if os.environ.get("CCACHE_DIR"):
        return os.environ["CCACHE_DIR"]
    home = os.path.expanduser("~")
    legacy = os.path.join(home, ".ccache")
    if os.path.isdir(legacy):
        return legacy
    return os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.join(home, ".cache"), "ccache")


def session_processes(sid):
    """Live processes of session `sid` (zombies left aside)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] != "Z" and int(fields[3]) == sid:
            found.append(int(name))
    return found


def end_session(sid):
    """Ends every process of session `sid`: TERM, then KILL for any still there after 5 s."""
    for sig, grace in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 2.0)):
        left = session_processes(sid)
        for pid in left:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        end = time.monotonic() + grace
        while left and time.monotonic() < end:
            time.sleep(0.05)
            left = session_processes(sid)
        if not left:
            return


def http(port, path, token=None, body=None):
    """One request to the server without any proxy; answers (status, body)."""
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=body)
    if token:
        request.add_header("X-Quorvelle-Token", token)
        request.add_header("Content-Type", "application/json")
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(request, timeout=30) as response:
        return response.status, response.read()


def tree_copy(where):
    """A source tree of scripts/run alone: the script, the stand-ins, the built program. Answers
    the script's path and the file where the stand-ins write their arguments, one call a line."""
    scripts = os.path.join(where, "scripts")
    os.makedirs(scripts)
    os.makedirs(os.path.join(where, "build", CONFIG))
    shutil.copy2(os.path.join(ROOT, "scripts", "run"), scripts)
    calls = os.path.join(where, "calls")
    for name in ("bootstrap", "build"):
        stand_in = os.path.join(scripts, name)
        with open(stand_in, "w") as f:
            f.write(f'#!/bin/sh\necho "{name} $*" >>"{calls}"\n')
        os.chmod(stand_in, 0o755)
    shutil.copy2(os.path.join(ROOT, "build", CONFIG, "quorvelle"), os.path.join(where, "build", CONFIG))
    return os.path.join(scripts, "run"), calls


def calls_made(calls):
    if not os.path.exists(calls):
        return []
    with open(calls) as f:
        return f.read().splitlines()


class Terminal:
    """scripts/run on a pseudo-terminal of its own, in a session of its own."""

    def __init__(self, env, argv):
        self.output = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execve(argv[0], list(argv), env)
            finally:
                os._exit(127)
        self.status = None

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # the terminal closed: every process on it has ended
            return False
        self.output += data
        return bool(data)

    def expect(self, pattern, timeout=120):
        """Waits for `pattern` (bytes, or a compiled pattern) in the output; answers the match."""
        if isinstance(pattern, bytes):
            pattern = re.compile(re.escape(pattern))
        end = time.monotonic() + timeout
        while True:
            found = pattern.search(self.output)
            if found:
                return found
            if time.monotonic() > end or not self._read(min(0.2, max(0.0, end - time.monotonic()))):
                raise AssertionError(f"never saw {pattern.pattern!r}; the terminal showed:\n" + self.text())

    def type(self, text):
        os.write(self.fd, text.encode())

    def wait(self, timeout=60):
        """Waits for scripts/run to end, reading what it still prints; answers its status."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                while self._read(0.05):
                    pass
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            self._read(0.1)
        raise AssertionError("scripts/run did not end; the terminal showed:\n" + self.text())

    def text(self):
        return self.output.decode(errors="replace")

    def close(self):
        end_session(self.pid)
        if self.status is None:
            try:
                os.waitpid(self.pid, 0)
            except ChildProcessError:
                pass
        os.close(self.fd)


class RunScript(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = tempfile.mkdtemp(prefix="quorvelle-run-tree-")
        cls.script, cls.calls = tree_copy(cls.tree)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree, ignore_errors=True)

    def setUp(self):
        if os.path.exists(self.calls):
            os.remove(self.calls)
        self.dir = tempfile.mkdtemp(prefix="quorvelle-run-test-")
        self.home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        for d in (self.home, runtime, os.path.join(self.dir, "tmp")):
            os.makedirs(d, mode=0o700)
        self.env = {k: v for k, v in os.environ.items() if k not in SESSION_VARIABLES}
        self.env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"), XDG_RUNTIME_DIR=runtime,
                        TMPDIR=os.path.join(self.dir, "tmp"), QUORVELLE_RUN_BUILD=CONFIG, LANG="C.UTF-8")
        self.env["CCACHE_DIR"] = ccache_dir()
        self.terminals = []

    def tearDown(self):
        for t in self.terminals:
            t.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self):
        t = Terminal(self.env, (self.script,))
        self.terminals.append(t)
        return t

    def serve_with_password(self, creating):
        """One start typed at the terminal; answers the database's report of this start."""
        t = self.start()
        prompt = t.expect(b'Senha do chaveiro "login": ')
        shown_before = t.output[:prompt.end()]
        first_start = "primeiro início; os seus dados ficam em {}".format(
            os.path.join(self.home, ".local", "share", "dev.quorvelle.app")).encode()
        if creating:
            self.assertIn("será criado agora".encode(), shown_before)
            self.assertIn(first_start, shown_before)
        else:
            self.assertNotIn("será criado".encode(), shown_before)
            self.assertNotIn(b"primeiro in", shown_before)
        t.type(PASSWORD + "\n")
        port, token = t.expect(ADDRESS).groups()
        port, token = int(port), token.decode()
        self.assertNotIn(PASSWORD.encode(), t.output, "the password was echoed")

        status, page = http(port, "/")
        self.assertEqual(status, 200)
        self.assertIn(b"<html", page.lower())
        status, body = http(port, "/invoke", token, json.dumps({"cmd": "db_info", "args": {}}).encode())
        self.assertEqual(status, 200)
        info = json.loads(body)
        self.assertIn("ok", info, info)

        t.type("\x03")  # Ctrl+C
        self.assertEqual(t.wait(), 0, t.text())
        end = time.monotonic() + 10
        while session_processes(t.pid) and time.monotonic() < end:
            time.sleep(0.05)
        self.assertEqual(session_processes(t.pid), [], "processes left behind by scripts/run")
        return info["ok"]

    def test_password_typed_once_keeps_the_key_in_the_login_keyring(self):
        first = self.serve_with_password(creating=True)
        self.assertGreater(first["startup"]["migrationsApplied"], 0)
        data = os.path.join(self.home, ".local", "share")
        self.assertTrue(os.path.isfile(os.path.join(data, "keyrings", "login.keyring")))
        self.assertTrue(first["path"].startswith(os.path.join(data, "dev.quorvelle.app") + os.sep), first["path"])

        # The same database, opened with the key the keyring kept.
        second = self.serve_with_password(creating=False)
        self.assertEqual(second["path"], first["path"])
        self.assertEqual(second["startup"]["migrationsApplied"], 0)

        t = self.start()
        t.expect(b'Senha do chaveiro "login": ')
        t.type("outra senha\n")
        self.assertEqual(t.wait(), 101, t.text())
        self.assertIn('a senha não abriu o seu chaveiro "login"'.encode(), t.output)
        self.assertNotRegex(t.text(), ADDRESS.pattern.decode())

    def test_a_running_secret_service_is_used_without_asking(self):
        # A desktop session's keyring stands in: the private one of tests/fakes/with-keyring.
        wrapper = os.path.join(ROOT, "tests", "fakes", "with-keyring")
        child = subprocess.Popen([wrapper, self.script], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        try:
            shown = b""
            end = time.monotonic() + 120
            while not ADDRESS.search(shown) and time.monotonic() < end and child.poll() is None:
                ready, _, _ = select.select([child.stdout], [], [], 0.2)
                if ready:
                    shown += os.read(child.stdout.fileno(), 65536)
            found = ADDRESS.search(shown)
            self.assertTrue(found, shown.decode(errors="replace"))
            self.assertNotIn(b"Senha", shown)
            self.assertEqual(http(int(found.group(1)), "/")[0], 200)
            # It made sure of the packages and the build (here stand-ins) before it started.
            self.assertEqual(calls_made(self.calls), ["bootstrap ", f"build --progress {CONFIG} quorvelle"])
        finally:
            end_session(child.pid)
            child.wait()
            child.stdout.close()

    def test_without_a_terminal_ends_at_once_with_status_101(self):
        config = os.path.join(self.dir, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_WITHOUT_SERVICES.format(dir=self.dir))
        cases = [
            ("no session bus", [self.script], "sem sessão D-Bus"),
            ("a bus without a Secret Service", ["dbus-run-session", "--config-file=" + config, "--", self.script],
             "sem o serviço de chaveiro na sessão D-Bus"),
        ]
        for name, argv, reason in cases:
            with self.subTest(name):
                child = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, start_new_session=True)
                try:
                    out, err = child.communicate(timeout=60)
                finally:
                    end_session(child.pid)
                    if child.returncode is None:
                        child.kill()
                        child.wait()
                err = err.decode()
                self.assertEqual(child.returncode, 101, err)
                self.assertIn(f"não há chaveiro do sistema aqui ({reason})", err)
                self.assertIn("Rode scripts/run num terminal", err)
                self.assertNotIn("compilando", err)
                self.assertEqual(out, b"")
                self.assertEqual(calls_made(self.calls), [], "scripts/run built before ending")


if __name__ == "__main__":
    unittest.main(verbosity=2)
