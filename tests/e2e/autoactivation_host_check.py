"""Auto-activation as a screen-reader user meets it in its settings: a program asks for a font
of the library and it shows under "Recently Activated"; switching auto-activation off, and then
"Other apps" off, makes the next requests go unanswered."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

program = sys.argv[1]
client = os.environ["VANTYR_FONT_REQUEST"]
home = os.environ["HOME"]
font = os.path.join(home, "Library", "VantyrTestAlpha-Regular.ttf")
os.makedirs(os.path.dirname(font), exist_ok=True)
shutil.copy(os.environ["VANTYR_E2E_FONT"], font)
config = os.path.join(os.environ["XDG_CONFIG_HOME"], "Vantyr")
os.makedirs(config, exist_ok=True)
with open(os.path.join(config, "Vantyr.conf"), "w") as f:
    f.write("[General]\nappLanguage=en\n")


def ask(name):
    result = subprocess.run([client, "--timeout", "20", name], capture_output=True, text=True)
    return result.returncode, result.stdout.strip(), result.stderr.strip()


def checked(node):
    return node.getState().contains(e2e.pyatspi.STATE_CHECKED)


process = e2e.start(program, font)
try:
    app = e2e.application()
    e2e.step("the switch is on and nothing was activated yet")
    switch = e2e.wait_find(app, "Activate missing fonts automatically", "check box")
    e2e.wait_for("the switch on", lambda: checked(switch))
    e2e.wait_find(app, "Recently Activated")
    e2e.wait_find(app, "Nothing yet. Fonts that apps get from Vantyr on their own will appear here.")
    other = e2e.wait_find(app, "Other apps", "check box")
    e2e.wait_for("other apps on", lambda: checked(other))

    e2e.step("a program asks for a font of the library")
    status, out, err = e2e.wait_for(
        "the font served", lambda: (lambda r: r if r[0] == 0 else None)(ask("Vantyr Test Alpha Regular")))
    assert out == font, (out, err)
    e2e.wait_find(app, "Vantyr Test Alpha Regular", "label")

    e2e.step("switching auto-activation off")
    e2e.press(switch)
    e2e.wait_for("the switch off", lambda: not checked(switch))
    status, out, err = ask("Vantyr Test Alpha Regular")
    assert status == 1 and "turned off in Vantyr" in err, (status, out, err)

    e2e.step("on again, with other apps turned off")
    e2e.press(switch)
    e2e.wait_for("the switch on", lambda: checked(switch))
    e2e.press(other)
    e2e.wait_for("other apps off", lambda: not checked(other))
    status, out, err = e2e.wait_for(
        "the request refused", lambda: (lambda r: r if r[0] == 1 else None)(ask("Vantyr Test Alpha Regular")))
    assert "turned off for this program" in err, (status, out, err)
    e2e.step("passed")
finally:
    e2e.stop(process)
