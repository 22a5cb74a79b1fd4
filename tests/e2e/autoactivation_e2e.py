"""Auto-activation as a screen-reader user meets it in the settings: a program asks for a font of
the library through the font-request client and it shows under "Recently Activated"; switching
auto-activation off, and then "Other apps" off, makes the next requests go unanswered."""
import os
import shutil
import subprocess
import sys


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

program = sys.argv[1]
# The client is built beside the program.
client = os.path.join(os.path.dirname(program), "vantyr-font-request")
home = os.environ["HOME"]
source = os.path.join(home, "Library Fonts")
os.makedirs(source, exist_ok=True)
font = os.path.join(source, "DejaVuSansMono-Bold.ttf")
shutil.copy("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", font)
e2e.write_sources(source)
e2e.write_preferences("appLanguage=en\nshowMenuBarIcon=false\n")


def ask(name):
    result = subprocess.run([client, "--timeout", "20", name], capture_output=True, text=True)
    return result.returncode, result.stdout.strip(), result.stderr.strip()


def refused(reason):
    """Asks until the request is refused for `reason`: the service takes up a switch just after
    the settings window shows it, and an answer from before that says something else."""
    e2e.wait_for("the request refused as " + repr(reason),
                 lambda: (lambda r: r[0] == 1 and reason in r[2])(ask("DejaVuSansMono-Bold")),
                 timeout=60)


process = e2e.start(program)
try:
    app = e2e.application()
    e2e.step("Settings… and its Auto-Activation section")
    e2e.press(e2e.wait_for("the Settings… menu item", lambda: e2e.menu_item(app, "Settings…")))
    settings = e2e.wait_for("the settings window", lambda: e2e.window_named(app, "Settings"))
    e2e.press(e2e.wait_find(app, "Auto-Activation", "push button", within=settings))
    switch = e2e.wait_find(app, "Activate missing fonts automatically", "check box",
                           within=settings)
    e2e.wait_for("the switch on", lambda: e2e.checked(switch))
    e2e.wait_find(app, "Nothing yet. Fonts that apps get from Vantyr on their own will appear here.",
                  within=settings)
    other = e2e.wait_find(app, "Other apps", "check box", within=settings)
    e2e.wait_for("other apps on", lambda: e2e.checked(other))

    e2e.step("a program asks for a font of the library; it is listed as recently activated")
    status, out, err = e2e.wait_for(
        "the font served", lambda: (lambda r: r if r[0] == 0 else None)(ask("DejaVuSansMono-Bold")),
        timeout=60)
    assert out == font, (out, err)
    e2e.wait_find(app, "DejaVu Sans Mono Bold", "label", within=settings)

    e2e.step("switching auto-activation off")
    e2e.press(switch)
    e2e.wait_for("the switch off", lambda: not e2e.checked(switch))
    # The switch shows its new state before the request service has read it.
    refused("turned off in Vantyr")

    e2e.step("on again, with other apps turned off")
    e2e.press(switch)
    e2e.wait_for("the switch on", lambda: e2e.checked(switch))
    e2e.press(other)
    e2e.wait_for("other apps off", lambda: not e2e.checked(other))
    refused("turned off for this program")
    e2e.step("passed")
finally:
    e2e.stop(process)
