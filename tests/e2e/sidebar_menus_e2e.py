"""What a screen reader hears of the sidebar's pop-ups and inline fields, opened as a user opens
them (the X server's own pointer and keys): the add button's popover, the menus of a source row
(by a right click and by its ⋯ button), of a subfolder row and of the list itself, the source
tree opened with the arrows, and a tag's rename field, which stays where its row was, and on the
bus, once Tab has moved the keyboard away."""
import json
import os
import sys
import uuid

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

TAB, ESCAPE, RIGHT = 0xFF09, 0xFF1B, 0xFF53

program = sys.argv[1]
source = e2e.font_folder("Client Fonts", [("Sans/DejaVuSans.ttf", "DejaVuSans.ttf"),
                                         ("Serif/DejaVuSerif.ttf", "DejaVuSerif.ttf")])
e2e.write_sources(source)
e2e.write_preferences("appLanguage=en\n")
with open(os.path.join(os.environ["XDG_DATA_HOME"], "Vantyr", "tags.json"), "w") as f:
    json.dump([{"id": str(uuid.uuid4()).upper(), "name": name, "fontURLs": [], "sortOrder": i}
               for i, name in enumerate(["alpha", "beta", "gamma"])], f)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def same(a, b):
    """Whether two proxies stand for one accessible (each look-up makes a new proxy)."""
    try:
        return (a.getRoleName(), a.name, extents(a)) == (b.getRoleName(), b.name, extents(b))
    except Exception:  # none, or the application, which has no place on the screen
        return False


def click(node, button="b1c"):
    """A click of the X server's pointer in the middle of `node`."""
    x, y, width, height = extents(node)
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, button)


def state(node, kind):
    return node.getState().contains(kind)


def shown_menu(owner):
    """The open menu `owner` lists as its own, once it shows."""
    def find():
        for role in ("popup menu", "menu"):
            for menu in e2e.find_all(owner, role):
                if state(menu, pyatspi.STATE_SHOWING):
                    return menu
        return None
    return e2e.wait_for(f"the open menu of {owner.name!r}", find)


def item_names(menu):
    return [item.name for item in e2e.find_all(menu, "menu item") if item.name]


def close_with_escape(owner):
    e2e.key(ESCAPE)
    e2e.wait_for(f"the menu of {owner.name!r} to close",
                 lambda: not any(state(m, pyatspi.STATE_SHOWING)
                                 for role in ("popup menu", "menu")
                                 for m in e2e.find_all(owner, role)))


def expect_items(menu, expected):
    names = e2e.wait_for("the menu's items", lambda: item_names(menu) or None)
    if names != expected:
        e2e.fail(f"the menu offers {names}, not {expected}")


process = e2e.start(program)
try:
    app = e2e.application()
    window = e2e.wait_for("the main window", lambda: e2e.window_named(app, "Vantyr"))
    e2e.wait_for("the main window to have the keyboard",
                 lambda: state(window, pyatspi.STATE_ACTIVE))

    e2e.step("a click on the add button opens its popover, which the button lists")
    add = e2e.wait_find(app, "Add tag or source", "push button")
    click(add)
    new_tag = e2e.wait_for("the popover's New Tag under the add button",
                           lambda: e2e.find(app, "New Tag", "push button", within=add))
    e2e.wait_find(app, "Add Source", "push button", within=add)
    popover = new_tag
    while popover is not None and not same(popover.parent, add):
        popover = popover.parent
    # (Qt tells of a window as a frame.)
    if popover is None or popover.getRoleName() not in ("frame", "window"):
        e2e.fail("the popover is no window of the add button's: "
                 f"{popover.getRoleName() if popover is not None else None}")
    e2e.key(ESCAPE)
    e2e.wait_for("the popover to close",
                 lambda: e2e.find(app, "New Tag", "push button", within=add) is None)

    e2e.step("the arrows open the source's tree, which a screen reader hears")
    row = e2e.wait_find(app, "Client Fonts", "push button")
    click(row)
    e2e.wait_for("the source selected", lambda: state(row, pyatspi.STATE_SELECTED))
    e2e.wait_for("the source to say it opens",
                 lambda: state(row, pyatspi.STATE_EXPANDABLE)
                 and not state(row, pyatspi.STATE_EXPANDED))
    e2e.key(RIGHT)
    e2e.wait_for("the source to say it is open", lambda: state(row, pyatspi.STATE_EXPANDED))
    sans = e2e.wait_find(app, "Sans", "push button")
    e2e.key(RIGHT)
    e2e.wait_for("the keyboard on Sans, selected",
                 lambda: state(sans, pyatspi.STATE_FOCUSED)
                 and state(sans, pyatspi.STATE_SELECTED))

    e2e.step("a right click on the source row opens its menu, which the row lists")
    click(row, "b3c")
    expect_items(shown_menu(row), ["Refresh", "Pause sync", "Show in File Manager", "Copy Path",
                                   "Rename", "Remove from library", "Add Source"])
    close_with_escape(row)

    e2e.step("a click on the source row's ⋯ button opens the same menu, which the row lists")
    x, y, width, height = extents(row)
    pyatspi.Registry.generateMouseEvent(x + width // 3, y + height // 2, "abs")
    more = e2e.wait_find(app, "Source actions", "push button", within=row)
    click(more)
    expect_items(shown_menu(row), ["Refresh", "Pause sync", "Show in File Manager", "Copy Path",
                                   "Rename", "Remove from library", "Add Source"])
    close_with_escape(row)

    e2e.step("a right click on a subfolder row opens its menu")
    click(sans, "b3c")
    expect_items(shown_menu(sans), ["Show in File Manager", "Copy Path"])
    close_with_escape(sans)

    e2e.step("a right click on a library row opens the list's own menu, which the list lists")
    rows = next(n for n in e2e.find_all(window, "list", "Sidebar items")
                if state(n, pyatspi.STATE_SHOWING))
    click(e2e.wait_find(app, "All Fonts", "push button"), "b3c")
    expect_items(shown_menu(rows), ["New Tag", "Add Source"])
    close_with_escape(rows)

    e2e.step("a tag's rename field stays in its row's place, and on the bus, after Tab")
    alpha = e2e.wait_find(app, "#alpha", "push button")
    beta = e2e.wait_find(app, "#beta", "push button")
    gamma = e2e.wait_find(app, "#gamma", "push button")
    beta_box, gamma_box = extents(beta), extents(gamma)
    click(beta, "b1d")
    field = e2e.wait_find(app, "Tag name", "text")
    e2e.wait_for("the keyboard in the field", lambda: state(field, pyatspi.STATE_FOCUSED))
    e2e.key(TAB)
    e2e.wait_for("the keyboard to leave the field",
                 lambda: not state(field, pyatspi.STATE_FOCUSED))
    field = e2e.wait_find(app, "Tag name", "text")
    if field.queryText().getText(0, -1) != "beta":
        e2e.fail(f"the field holds {field.queryText().getText(0, -1)!r}")
    field_row = field.parent
    try:
        e2e.wait_for("the rename row in its tag row's place, the next row where it was",
                     lambda: extents(field_row) == beta_box and extents(gamma) == gamma_box)
    except AssertionError:
        e2e.fail(f"the rename row lies at {extents(field_row)}, its tag's row was at {beta_box};"
                 f" the next row at {extents(gamma)}, before at {gamma_box}")

    # A screen reader reads the block in its children's order: the field between its neighbours.
    def reading_order():
        block = field_row.parent
        shown = [n for n in (block.getChildAtIndex(i) for i in range(block.childCount))
                 if n is not None and state(n, pyatspi.STATE_SHOWING)]
        return [next((i for i, n in enumerate(shown) if same(n, node)), None)
                for node in (alpha, field_row, gamma)]

    try:
        e2e.wait_for("the field read between #alpha and #gamma",
                     lambda: None not in reading_order() and reading_order() == sorted(
                         reading_order()))
    except AssertionError:
        e2e.fail(f"#alpha, the field and #gamma stand at {reading_order()} of the tags block")
    e2e.step("passed")
finally:
    e2e.stop(process)
