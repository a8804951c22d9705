"""A screen reader's keyboard side of Journey.ScreenReaderAtspi: a keystroke listener on the registry.

Run by the Debian python (where python3-pyatspi is) on the accessibility bus. Registers one listener for
every key's press and release under any modifiers, synchronous and preemptive as a screen reader registers
it; prints {"ready": true} once registered, then one JSON line per key it hears (type, id, hw_code,
modifiers, timestamp, event_string, is_text). It consumes every key it hears while the file named by its
argument exists.
"""

import json
import os
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)

CONSUME = sys.argv[1]


def heard(e):
    sys.stdout.write(json.dumps({"type": int(e.type), "id": e.id, "hw_code": e.hw_code, "modifiers": e.modifiers,
                                 "timestamp": e.timestamp, "event_string": e.event_string,
                                 "is_text": bool(e.is_text)}, ensure_ascii=False) + "\n")
    sys.stdout.flush()
    return os.path.exists(CONSUME)


def main():
    pyatspi.Registry.registerKeystrokeListener(heard, mask=list(range(256)), synchronous=True, preemptive=True)
    sys.stdout.write(json.dumps({"ready": True}) + "\n")
    sys.stdout.flush()
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
