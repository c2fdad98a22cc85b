#!/usr/bin/python3
"""Prints the accessibility tree of one process as a screen reader reads it.

Usage: atspi_tree.py PID
The session bus is the one DBUS_SESSION_BUS_ADDRESS names; the accessibility
bus is found through it. Prints one JSON list of nodes (role, name, states,
text, depth), in document order, for every application of PID (the launcher
and, beneath its web view, the web process's page).
"""

import json
import sys

import pyatspi

MAX_NODES = 20000
MAX_TEXT = 200


def node_text(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return None
    except Exception:  # pylint: disable=broad-except
        return None
    count = text.characterCount
    return text.getText(0, min(count, MAX_TEXT)) if count > 0 else ""


def states_of(accessible):
    wanted = {
        pyatspi.STATE_SHOWING: "showing",
        pyatspi.STATE_FOCUSED: "focused",
        pyatspi.STATE_SELECTED: "selected",
        pyatspi.STATE_ENABLED: "enabled",
        pyatspi.STATE_CHECKED: "checked",
        pyatspi.STATE_MODAL: "modal",
        pyatspi.STATE_EXPANDED: "expanded",
    }
    state_set = accessible.getState()
    return [label for state, label in wanted.items() if state_set.contains(state)]


def attributes_of(accessible):
    try:
        pairs = accessible.getAttributes()
    except Exception:  # pylint: disable=broad-except
        return {}
    found = {}
    for pair in pairs:
        key, _, value = pair.partition(":")
        if key in ("live", "container-live", "id", "valuetext"):
            found[key] = value
    return found


def walk(root, nodes):
    stack = [(root, 0)]
    while stack and len(nodes) < MAX_NODES:
        accessible, depth = stack.pop()
        try:
            node = {
                "role": accessible.getRoleName(),
                "name": accessible.name or "",
                "states": states_of(accessible),
                "depth": depth,
            }
            text = node_text(accessible)
            if text:
                node["text"] = text
            attributes = attributes_of(accessible)
            if attributes:
                node["attributes"] = attributes
            nodes.append(node)
            children = [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]
        except Exception:  # pylint: disable=broad-except
            continue  # a node that went away while it was read
        for child in reversed(children):
            if child is not None:
                stack.append((child, depth + 1))


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    nodes = []
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            if application is None or application.get_process_id() != pid:
                continue
        except Exception:  # pylint: disable=broad-except
            continue
        walk(application, nodes)
    json.dump(nodes, sys.stdout)


if __name__ == "__main__":
    main()
