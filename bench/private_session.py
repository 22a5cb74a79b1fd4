"""The private session the release program's measurements run in: a home of their own (HOME and
XDG_* in a temporary folder, removed afterwards) on an X server and a session bus of their own,
with the accessibility bus on it, so that nothing reaches the user's files or desktop."""
import os
import shutil
import subprocess
import sys
import tempfile

E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e")


def run_inside(name, script_and_arguments):
    """Runs Debian's python3 with `script_and_arguments` in a fresh private session; gives its
    exit status. `name` names the temporary folder."""
    root = tempfile.mkdtemp(prefix=f"vantyr-{name}-")
    try:
        home = os.path.join(root, "home")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_RUNTIME_DIR=os.path.join(root, "runtime"))
        for key in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                    "XDG_RUNTIME_DIR"):
            os.makedirs(env[key], exist_ok=True)
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        python = sys.executable if sys.executable.startswith("/usr/bin/") else "/usr/bin/python3"
        script = ('/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & '
                  'bus=$!; "$@"; status=$?; kill $bus 2>/dev/null; exit $status')
        command = [os.path.join(E2E, "with_display.sh"), "dbus-run-session", "--", "bash", "-c",
                   script, name, python] + list(script_and_arguments)
        return subprocess.call(command, env=env)
    finally:
        shutil.rmtree(root, ignore_errors=True)
