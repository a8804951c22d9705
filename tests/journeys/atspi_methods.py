"""Every method of every interface the objects of an application offer, asked over the accessibility bus.

Run by the Debian python with AT_SPI_BUS_ADDRESS naming the bus: `atspi_methods.py APP FRAME`. Walks the frame
named FRAME of the application named APP from the registry's desktop, asks each node each method of each
interface it lists (GetInterfaces) with the arguments a screen reader passes, and each property of it, then
checks what flat review relies on: a text's range extents lie in the node's extents, a point in a character's
box is that character's offset, a text's lines are its lines. Prints one JSON line: {"asked": N, "nodes": K,
"kinds": {...}, "errors": [...]}.
"""

import json
import os
import sys

from gi.repository import Gio, GLib

A = "org.a11y.atspi."
V = GLib.Variant
# Per interface: (method, arguments); a character offset 0 and 1, the screen (0) and the window (1).
METHODS = {
    A + "Accessible": [("GetChildAtIndex", V("(i)", (0,))), ("GetChildren", None), ("GetIndexInParent", None),
                       ("GetRelationSet", None), ("GetRole", None), ("GetRoleName", None),
                       ("GetLocalizedRoleName", None), ("GetState", None), ("GetAttributes", None),
                       ("GetApplication", None), ("GetInterfaces", None)],
    A + "Component": [("Contains", V("(iiu)", (0, 0, 0))), ("GetAccessibleAtPoint", V("(iiu)", (0, 0, 0))),
                      ("GetExtents", V("(u)", (0,))), ("GetExtents", V("(u)", (1,))), ("GetPosition", V("(u)", (0,))),
                      ("GetSize", None), ("GetLayer", None), ("GetMDIZOrder", None), ("GrabFocus", None),
                      ("GetAlpha", None), ("ScrollTo", V("(u)", (0,)))],
    A + "Action": [("GetName", V("(i)", (0,))), ("GetLocalizedName", V("(i)", (0,))),
                   ("GetDescription", V("(i)", (0,))), ("GetKeyBinding", V("(i)", (0,))), ("GetActions", None)],
    A + "Text": [("GetText", V("(ii)", (0, -1))), ("GetStringAtOffset", V("(iu)", (0, 1))),
                 ("GetStringAtOffset", V("(iu)", (0, 3)))]
    + [(m, V("(iu)", (o, b))) for m in ("GetTextAtOffset", "GetTextBeforeOffset", "GetTextAfterOffset")
       for o in (0, 1) for b in (0, 1, 2, 5, 6)]
    + [("GetCharacterAtOffset", V("(i)", (0,))), ("GetCharacterExtents", V("(iu)", (0, 0))),
       ("GetCharacterExtents", V("(iu)", (0, 1))), ("GetRangeExtents", V("(iiu)", (0, 1, 0))),
       ("GetRangeExtents", V("(iiu)", (0, -1, 1))), ("GetOffsetAtPoint", V("(iiu)", (0, 0, 0))),
       ("GetNSelections", None), ("GetSelection", V("(i)", (0,))), ("SetCaretOffset", V("(i)", (0,))),
       ("GetAttributes", V("(i)", (0,))), ("GetAttributeRun", V("(ib)", (0, True))),
       ("GetAttributeValue", V("(is)", (0, "weight"))), ("GetDefaultAttributes", None),
       ("GetDefaultAttributeSet", None), ("GetBoundedRanges", V("(iiiiuuu)", (0, 0, 10, 10, 0, 0, 0)))],
    A + "Application": [("GetLocale", V("(u)", (0,)))],
}
PROPS = {A + "Accessible": ["Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId"],
         A + "Text": ["CharacterCount", "CaretOffset"], A + "Action": ["NActions"],
         A + "Application": ["ToolkitName", "Version", "AtspiVersion", "Id"]}


class Asker:
    def __init__(self):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            os.environ["AT_SPI_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.asked, self.errors, self.gone = 0, [], 0

    def call(self, ref, iface, method, args=None, note=True):
        name, path = ref
        self.asked += 1
        try:
            return self.bus.call_sync(name, path, iface, method, args, None, Gio.DBusCallFlags.NONE, 3000, None).unpack()
        except GLib.Error as e:
            # A node a frame replaced while it was asked (live data) is gone, not at fault.
            if "UnknownObject" in (Gio.DBusError.get_remote_error(e) or ""):
                self.gone += 1
                return None
            if note:
                self.errors.append(f"{path} {iface}.{method}{args.unpack() if args else ()}: {e.message}")
            return None

    def prop(self, ref, iface, name):
        got = self.call(ref, "org.freedesktop.DBus.Properties", "Get", V("(ss)", (iface, name)))
        return got[0] if got else None

    def children(self, ref):
        got = self.call(ref, A + "Accessible", "GetChildren")
        return got[0] if got else []


def check_text(a, ref, node):
    """What flat review relies on: the text's boxes in the node's, a point's offset, the lines; a text that
    changed while it was asked (live data) is asked again."""
    for _ in range(3):
        errors = len(a.errors)
        text = text_checks(a, ref, node)
        if text is None or (a.call(ref, A + "Text", "GetText", V("(ii)", (0, -1))) or [None])[0] == text:
            return
        del a.errors[errors:]


def text_checks(a, ref, node):
    got = [a.call(ref, A + "Text", "GetText", V("(ii)", (0, -1))),
           a.call(ref, A + "Component", "GetExtents", V("(u)", (0,))),
           a.call(ref, A + "Text", "GetRangeExtents", V("(iiu)", (0, -1, 0))),
           a.call(ref, A + "Text", "GetCharacterExtents", V("(iu)", (0, 0)))]
    if None in got or not got[0][0]:
        return None  # an error already noted, or no text
    text, ext, rng = got[0][0], got[1][0], got[2]
    x, y, w, h = rng
    if w <= 0 or h <= 0 or x < ext[0] - 1 or y < ext[1] - 1 or x + w > ext[0] + ext[2] + 1 or y + h > ext[1] + ext[3] + 1:
        a.errors.append(f"{node}: the text's range {rng} is not within the node's extents {ext}")
    cx, cy, cw, ch = got[3]
    at = (a.call(ref, A + "Text", "GetOffsetAtPoint", V("(iiu)", (cx + cw // 2, cy + ch // 2, 0))) or [None])[0]
    if cw > 0 and at != 0:
        a.errors.append(f"{node}: the point in character 0's box {cx, cy, cw, ch} is at offset {at}")
    lines, tops, off = [], [], 0
    while off < len(text) and len(lines) <= text.count("\n") + 1:
        line, start, end = a.call(ref, A + "Text", "GetTextAtOffset", V("(iu)", (off, 5))) or ("", 0, 0)
        if end <= off:
            break
        lines.append(line.rstrip("\n"))
        tops.append((a.call(ref, A + "Text", "GetRangeExtents", V("(iiu)", (start, end, 0))) or (0, 0))[1])
        off = end
    if lines != text.split("\n"):
        a.errors.append(f"{node}: the lines by line boundary {lines} are not the text's lines {text.split(chr(10))}")
    if tops != sorted(set(tops)):
        a.errors.append(f"{node}: its lines' tops {tops} do not go down the screen line by line")
    return text


def walk(a, ref, kinds, depth=0):
    ifaces = (a.call(ref, A + "Accessible", "GetInterfaces") or [[]])[0]
    role = (a.call(ref, A + "Accessible", "GetRoleName") or ["?"])[0]
    name = a.prop(ref, A + "Accessible", "Name")
    kinds.setdefault(role, set()).update(i.rsplit(".", 1)[1] for i in ifaces)
    for iface in ifaces:
        for method, args in METHODS.get(iface, []):
            a.call(ref, iface, method, args)
        for p in PROPS.get(iface, []):
            a.prop(ref, iface, p)
        a.call(ref, "org.freedesktop.DBus.Properties", "GetAll", V("(s)", (iface,)))
    if A + "Text" in ifaces:
        check_text(a, ref, f"{role} {name!r}")
    for c in a.children(ref) if depth < 32 else []:
        walk(a, tuple(c), kinds, depth + 1)


def main():
    app_name, frame_name = sys.argv[1], sys.argv[2]
    a = Asker()
    desktop = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    app = next((tuple(c) for c in a.children(desktop) if a.prop(tuple(c), A + "Accessible", "Name") == app_name), None)
    if app is None:
        print(json.dumps({"error": f"no application {app_name!r}"}))
        return
    for method, args in METHODS[A + "Application"]:
        a.call(app, A + "Application", method, args)
    frame = next((tuple(c) for c in a.children(app) if a.prop(tuple(c), A + "Accessible", "Name") == frame_name), None)
    if frame is None:
        print(json.dumps({"error": f"no frame {frame_name!r}"}))
        return
    kinds = {}
    walk(a, frame, kinds)
    print(json.dumps({"asked": a.asked, "gone": a.gone, "kinds": {k: sorted(v) for k, v in kinds.items()}, "errors": a.errors},
                     ensure_ascii=False))


if __name__ == "__main__":
    main()
