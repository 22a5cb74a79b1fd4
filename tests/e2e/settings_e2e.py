"""The settings window's main path as a screen-reader user takes it: "Settings…" from the File
menu, the sections one after another, a sidebar entry switched off, the dark theme chosen, a
shortcut read out, and the backup actions. The stored preferences are checked after the quit."""
import configparser
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

program = sys.argv[1]
config = os.path.join(os.environ["XDG_CONFIG_HOME"], "Vantyr", "Vantyr.conf")
e2e.write_preferences("appLanguage=en\nshowMenuBarIcon=false\n")
checked = e2e.checked

process = e2e.start(program)
try:
    app = e2e.application()
    e2e.step("Settings… opens the settings window on General")
    e2e.press(e2e.wait_for("the Settings… menu item", lambda: e2e.menu_item(app, "Settings…")))
    settings = e2e.wait_for("the settings window", lambda: e2e.window_named(app, "Settings"))
    e2e.wait_find(app, "Check Now", "push button", within=settings)
    general = e2e.wait_find(app, "General", "push button", within=settings)
    e2e.wait_for("General selected", lambda: general.description == "Selected")

    e2e.step("Sidebar: the Recent entry is switched off")
    e2e.press(e2e.wait_find(app, "Sidebar", "push button", within=settings))
    recent = e2e.wait_find(app, "Recent", "check box", within=settings)
    e2e.wait_for("Recent shown, as every sidebar entry starts", lambda: checked(recent))
    e2e.press(recent)
    e2e.wait_for("Recent off", lambda: not checked(e2e.find(app, "Recent", "check box",
                                                            within=settings)))

    e2e.step("Appearance: the dark theme")
    e2e.press(e2e.wait_find(app, "Appearance", "push button", within=settings))
    e2e.press(e2e.wait_find(app, "Dark", within=settings))
    e2e.wait_for("Dark chosen", lambda: checked(e2e.find(app, "Dark", within=settings)))

    e2e.step("Keyboard: a command's binding is read out with it")
    e2e.press(e2e.wait_find(app, "Keyboard", "push button", within=settings))
    badge = e2e.wait_find(app, "Focus Search", "push button", within=settings)
    e2e.wait_for("Focus Search read out with Ctrl+F", lambda: badge.description == "Ctrl+F")

    e2e.step("Backup: the actions are there")
    e2e.press(e2e.wait_find(app, "Backup", "push button", within=settings))
    e2e.wait_find(app, "Create Backup...", "push button", within=settings)
    e2e.wait_find(app, "Restore...", "push button", within=settings)
finally:
    # The program's own quit path (SIGTERM) writes everything before it ends.
    e2e.stop(process)

stored = configparser.ConfigParser()
stored.read(config)
values = stored["General"]
assert values.get("showRecent") == "false", dict(values)
assert values.get("appTheme") == "Dark", dict(values)
print("1 passed, 0 failed")
