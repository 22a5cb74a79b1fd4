"""A font file whose name is not UTF-8 (a Latin-1 "Café.ttf" from an old archive) in a source
folder, under a UTF-8 locale and under the C locale a CI machine or a service may run with: the
program leaves it out of the library, names it in its alert with the bytes that are no UTF-8
written out, and leaves the file as it was."""
import os
import shutil
import sys


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

program = sys.argv[1]
source = e2e.font_folder("Old Archive", [("DejaVuSans.ttf", "DejaVuSans.ttf")])
undecodable = os.path.join(os.fsencode(source), b"Caf\xe9.ttf")
shutil.copy("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", undecodable)
with open(undecodable, "rb") as f:
    kept = f.read()
e2e.write_sources(source)
e2e.write_preferences("appLanguage=en\nshowMenuBarIcon=false\n")
told = ("Font files left out of the library in the folder \u201c%s\u201d: 1 (Caf\\xE9.ttf). "
        "Their names are not valid UTF-8" % source)


def alert_text(app):
    for node in e2e.find_all(app, name="Error"):
        if node.getRoleName() in ("alert", "dialog") and node.description:
            return node.description
    return ""


for locale in ({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}, {"LANG": "C", "LC_ALL": "C"}):
    e2e.step("the program under LC_ALL=" + locale["LC_ALL"])
    process = e2e.start(program, environment=locale)
    try:
        app = e2e.application()
        e2e.wait_until("the alert naming the file", lambda: alert_text(app),
                       lambda text: told in text)
    finally:
        e2e.stop(process)
    with open(undecodable, "rb") as f:
        assert f.read() == kept, "the file was changed"
    assert sorted(os.listdir(os.fsencode(source))) == [b"Caf\xe9.ttf", b"DejaVuSans.ttf"], \
        os.listdir(os.fsencode(source))
print("1 passed, 0 failed")
