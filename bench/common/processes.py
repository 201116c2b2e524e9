"""The process tree of a benchmarked program, read from /proc."""

import os


def descendants(pid):
    """`pid` and every living process below it (threads' children included)."""
    found, pending = set(), [pid]
    while pending:
        current = pending.pop()
        try:
            tasks = os.listdir(f"/proc/{current}/task")
        except OSError:
            continue
        found.add(current)
        for task in tasks:
            try:
                with open(f"/proc/{current}/task/{task}/children") as children:
                    pending.extend(int(child) for child in children.read().split())
            except OSError:
                pass
    return found
