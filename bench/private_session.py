"""The private session the release program's measurements run in: a home of their own (HOME and
XDG_* in a temporary folder, removed afterwards) on an X server and a session bus of their own,
with the accessibility bus on it, so that nothing reaches the user's files or desktop."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e")
FONT_EXTENSIONS = (".ttf", ".otf", ".ttc", ".otc", ".pfb", ".pfa", ".dfont", ".woff", ".woff2")


def font_files(folder):
    """Every font file below `folder`, each once, links resolved, sorted."""
    files = []
    for root, _, names in os.walk(folder):
        for name in names:
            if name.lower().endswith(FONT_EXTENSIONS):
                files.append(os.path.realpath(os.path.join(root, name)))
    return sorted(set(files))


def release_build(name, build):
    """The folder of a release build holding vantyr and vantyr-font-cache; the measurement
    `name` ends with a message where either is missing."""
    build = os.path.realpath(build)
    program = os.path.join(build, "vantyr")
    if not os.access(program, os.X_OK):
        sys.exit(f"{name}: no program at {program}")
    if not os.access(os.path.join(build, "vantyr-font-cache"), os.X_OK):
        sys.exit(f"{name}: no vantyr-font-cache beside {program}")
    return build


def fontconfig_environment():
    """The environment for fc-list and fc-cache run by hand inside the private home: with the
    home's cache folder first, as the program keeps its caches. Fontconfig writes into the first
    cache folder it may write to, which for root is the system's: by-hand caches would land there
    and outlive the home."""
    config = os.path.join(os.environ["HOME"], ".measure-fonts.conf")
    system_file = os.environ.get("FONTCONFIG_FILE", "/etc/fonts/fonts.conf")
    with open(config, "w") as f:
        f.write('<?xml version="1.0"?>\n<fontconfig>\n'
                '<cachedir prefix="xdg">fontconfig</cachedir>\n'
                f"<include>{system_file}</include>\n</fontconfig>\n")
    return dict(os.environ, FONTCONFIG_FILE=config)


def listed(prefix, env=None):
    """How many distinct files under `prefix` a newly started fc-list lists."""
    out = subprocess.run(["fc-list", "--format", "%{file}\n"], capture_output=True, text=True,
                         check=True, env=env).stdout
    return len({line for line in out.splitlines() if line.startswith(prefix)})


def wait_listed(prefix, count, seconds, env=None):
    """Until a newly started fc-list lists `count` files under `prefix`."""
    deadline = time.monotonic() + seconds
    while True:
        n = listed(prefix, env)
        if n == count:
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"fc-list lists {n} files under {prefix}, not {count}")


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
