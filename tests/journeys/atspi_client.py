"""A screen reader's side of Journey.ScreenReaderAtspi: pyatspi on the accessibility bus.

Run by the Debian python (where python3-pyatspi is), one JSON request a line on stdin, one JSON
answer a line on stdout:
  {"do": "apps"}                                  the desktop's applications by name
  {"do": "frames", "app": NAME}                   the application's frames with their nodes
  {"do": "press", "app": NAME, "frame": TITLE, "name": N, "role": R}   the node's first action
  {"do": "press again"}                           that node's first action again, through the object held
Every node: name, role (AT-SPI's role name), extents on the screen [x, y, w, h], states, actions.
"""

import json
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The Debian 12 bindings mark the interface getters deprecated, with no other name for them.
warnings.simplefilter("ignore", DeprecationWarning)
# A call nobody answers fails in 2 s, not after libdbus's 25.
Atspi.set_timeout(2000, 4000)


# The node of the last press, held as a reader holds the object it pressed.
LAST = [None]


def desktop_apps():
    d = Atspi.get_desktop(0)
    return [d.get_child_at_index(i) for i in range(d.get_child_count())]


def app_named(name):
    for a in desktop_apps():
        if a is not None and a.get_name() == name:
            return a
    return None


def node_of(acc, depth=0):
    ext = acc.get_extents(Atspi.CoordType.SCREEN)
    states = acc.get_state_set()
    action = acc.get_action_iface()
    names = [action.get_action_name(i) for i in range(action.get_n_actions())] if action else []
    out = {"name": acc.get_name(), "role": acc.get_role_name(), "extents": [ext.x, ext.y, ext.width, ext.height],
           "states": [s.value_nick for s in states.get_states()], "actions": names, "depth": depth}
    text = acc.get_text_iface()
    if text is not None:
        out["text"] = text.get_text(0, -1)
    return out


def walk(acc, out, depth=0):
    out.append(node_of(acc, depth))
    for i in range(acc.get_child_count()):
        c = acc.get_child_at_index(i)
        if c is not None and depth < 32:
            walk(c, out, depth + 1)


def frames(app):
    out = []
    for i in range(app.get_child_count()):
        f = app.get_child_at_index(i)
        nodes = []
        walk(f, nodes)
        out.append({"name": f.get_name(), "role": f.get_role_name(), "nodes": nodes})
    return out


def find(acc, name, role, depth=0):
    if acc.get_name() == name and acc.get_role_name() == role:
        return acc
    for i in range(acc.get_child_count()):
        c = acc.get_child_at_index(i)
        hit = find(c, name, role, depth + 1) if c is not None and depth < 32 else None
        if hit is not None:
            return hit
    return None


def answer(req):
    if req["do"] == "press again":
        return {"pressed": LAST[0].do_action(0)}
    if req["do"] == "apps":
        return {"apps": [a.get_name() if a is not None else None for a in desktop_apps()]}
    app = app_named(req["app"])
    if app is None:
        return {"error": f"no application {req['app']!r} on the desktop"}
    if req["do"] == "frames":
        return {"role": app.get_role_name(), "frames": frames(app)}
    if req["do"] == "press":
        for i in range(app.get_child_count()):
            f = app.get_child_at_index(i)
            if f is None or f.get_name() != req["frame"]:
                continue
            node = find(f, req["name"], req["role"])
            if node is None:
                return {"error": f"no {req['role']} {req['name']!r} in {req['frame']!r}"}
            action = node.get_action_iface()
            if action is None:
                return {"error": f"{req['name']!r} has no actions"}
            # Named first: a press that closes the window takes the node with it.
            name = action.get_action_name(0)
            LAST[0] = action
            return {"pressed": action.do_action(0), "action": name}
        return {"error": f"no frame {req['frame']!r}"}
    return {"error": f"unknown request {req!r}"}


def main():
    for line in sys.stdin:
        try:
            out = answer(json.loads(line))
        except Exception as e:  # a node gone between two calls and the like: said, not fatal
            out = {"error": f"{type(e).__name__}: {e}"}
        sys.stdout.write(json.dumps(out, ensure_ascii=False) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
