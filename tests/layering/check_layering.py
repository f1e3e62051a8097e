#!/usr/bin/env python3
"""The folders' dependencies are those ARCHITECTURE.md's table "Who uses whom" names.

    check_layering.py <source root>           fails on every edge the table has not
    check_layering.py --found <source root>   prints the rows the sources make, to compare

A folder uses another when one of its files includes one of the other's, and when one of
its CMake targets links one of the other's. Every include is seen, in every file of the
program (tests/ and bench/ use the target they test and are not looked at): one named
from the top folder ("editor/PhpEditor.h"), and a bare one ("Wire.h"), found as the
compiler finds it: beside the including file, else on an include path, which in this
project is the top folder or a folder of the program (a bare name that two folders' files
have is reported: it says nothing of which one is meant). An include that is no file of
the program (Qt's, PHP's, moc's) is no edge.

Fails, one line for each, on: an include or a link that is an edge the table has not
(naming the file, the include and the edge); a row naming a folder that nothing of the row
uses (the table says what is true, not what would be allowed); a cycle among the rows; a
file of the program in no row's folder; a row of a folder that has no file.
"""

import os
import re
import sys

TABLE_HEADING = "## Who uses whom"
SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".h", ".hpp", ".cpp.in", ".h.in")
# Top folders that are not the program's: what tests it and what measures it. (A build
# folder is known by its CMakeCache.txt.)
NOT_THE_PROGRAM = {"tests", "bench"}
USAGE = "check_layering.py [--found] <source root>"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
CMAKE_COMMAND = re.compile(r"\b(add_library|add_executable|target_link_libraries)\s*\(([^()]*)\)", re.S)
TICKED = re.compile(r"`([^`]+)`")


def read_table(root):
    """The rows of ARCHITECTURE.md's table: {folder: [the folders it uses]}, in the
    document's order. A folder is written as in the document, without its closing '/'."""
    path = os.path.join(root, "ARCHITECTURE.md")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if TABLE_HEADING not in lines:
        raise SystemExit(f'{path}: no section "{TABLE_HEADING}" with the table of who uses whom')
    rows = {}
    started = False
    for line in lines[lines.index(TABLE_HEADING) + 1 :]:
        if not line.startswith("|"):
            if started:
                break
            continue
        started = True
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        names = TICKED.findall(cells[0])
        if len(cells) < 2 or not names:
            continue  # the heading row and the rule below it
        rows[names[0].rstrip("/")] = [n.rstrip("/") for n in TICKED.findall(cells[1])]
    if not rows:
        raise SystemExit(f'{path}: the section "{TABLE_HEADING}" has no table rows')
    return rows


def program_files(root):
    """Every file of the program below root, relative to it: build folders (any with a
    CMakeCache.txt), hidden folders, tests and benchmarks left out."""
    found = []
    for folder, subfolders, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel == ".":
            subfolders[:] = [s for s in subfolders if s not in NOT_THE_PROGRAM]
        subfolders[:] = [
            s
            for s in subfolders
            if not s.startswith(".") and not os.path.exists(os.path.join(folder, s, "CMakeCache.txt"))
        ]
        found += [os.path.normpath(os.path.join(rel, name)) for name in files]
    return found


def unit_of(path, rows):
    """The row a file belongs to: the longest row that is the file itself or a folder
    holding it; None for none."""
    best = None
    for name in rows:
        if (path == name or path.startswith(name + "/")) and (best is None or len(name) > len(best)):
            best = name
    return best


class Resolver:
    """Finds the file an include names, as the compiler would."""

    def __init__(self, files):
        self.files = set(files)
        self.by_name = {}
        for f in files:
            self.by_name.setdefault(os.path.basename(f), []).append(f)

    def resolve(self, including, name, quoted):
        """(the file included, or None for none of the program's; a problem's text or None)."""
        candidates = []
        if quoted:
            candidates.append(os.path.normpath(os.path.join(os.path.dirname(including), name)))
        candidates.append(os.path.normpath(name))
        for c in candidates:
            if c in self.files:
                return c, None
        tail = "/" + os.path.normpath(name)
        on_a_path = sorted(f for f in self.by_name.get(os.path.basename(name), []) if f.endswith(tail))
        if len(on_a_path) > 1:
            return None, f"names a file several folders have ({', '.join(on_a_path)}): name it from the top folder"
        return (on_a_path[0] if on_a_path else None), None


def include_edges(root, files, rows, problems):
    """{(user, used): the first 'file:line: #include "x"' that makes the edge}."""
    resolver = Resolver(files)
    edges = {}
    for path in sorted(files):
        if not path.endswith(SOURCE_ENDINGS):
            continue
        user = unit_of(path, rows)
        if user is None:
            problems.append(f"{path}: a file of the program in no row of ARCHITECTURE.md's table (add its row)")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                written = '#include {}{}{}'.format(m.group(1), m.group(2), '"' if m.group(1) == '"' else ">")
                where = f"{path}:{number}: {written}"
                target, problem = resolver.resolve(path, m.group(2), m.group(1) == '"')
                if problem:
                    problems.append(f"{where} {problem}")
                    continue
                if target is None:
                    continue
                used = unit_of(target, rows)
                if used is None:
                    problems.append(f"{where} includes {target}, a file in no row of ARCHITECTURE.md's table")
                elif used != user:
                    edges.setdefault((user, used), f"{where} ({target})")
    return edges


def read_targets(files, rows, root):
    """The program's own CMake targets: {name: (its row, the targets it links, the
    targets it offers as its interface (PUBLIC or INTERFACE), where it links them)}. A
    target belongs to the row of its first source, or of its folder without one."""
    commands = []
    for path in sorted(f for f in files if os.path.basename(f) == "CMakeLists.txt"):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        commands += [(path, m.group(1), m.group(2).split()) for m in CMAKE_COMMAND.finditer(text)]
    targets = {}
    for path, command, args in commands:
        if command == "target_link_libraries" or not args:
            continue
        folder = os.path.dirname(path)
        sources = [os.path.normpath(os.path.join(folder, a)) for a in args[1:]]
        unit = next((unit_of(s, rows) for s in sources if s in files and unit_of(s, rows)), None)
        targets[args[0]] = (unit or unit_of(path, rows), [], [], path)
    for path, command, args in commands:
        if command != "target_link_libraries" or not args or args[0] not in targets:
            continue
        _, links, offers, _ = targets[args[0]]
        offered = False
        for arg in args[1:]:
            if arg in ("PUBLIC", "INTERFACE", "PRIVATE"):
                offered = arg != "PRIVATE"
                continue
            for word in re.findall(r"[\w\-]+", arg):
                if word in targets:
                    links.append(word)
                    if offered:
                        offers.append(word)
    return targets


def link_problems(targets, includes):
    """({(user, used): 'CMakeLists.txt: target links target'} the links make, [a line for
    each link the target's row includes nothing of: not of the linked target's folder,
    nor of a target that one offers as its interface])."""
    edges, problems = {}, []

    def offered_rows(name, seen):
        unit, _, offers, _ = targets[name]
        found = {unit}
        for o in offers:
            if o not in seen:
                found |= offered_rows(o, seen | {o})
        return found

    for name, (user, links, _, path) in sorted(targets.items()):
        for linked in links:
            used = targets[linked][0]
            if user is None or used is None or used == user:
                continue
            where = f"{path}: {name} links {linked}"
            edges.setdefault((user, used), where)
            if not any((user, r) in includes for r in offered_rows(linked, {linked})):
                problems.append(f"{where}, but nothing of {user} includes anything of it: drop the link")
    return edges, problems


def cycle_in(rows):
    """A cycle among the rows' edges as a list of folders, or None."""
    state = {}

    def visit(name, trail):
        state[name] = "open"
        for used in rows.get(name, []):
            if state.get(used) == "open":
                return trail[trail.index(used) :] + [used] if used in trail else [name, used]
            if used not in state:
                found = visit(used, trail + [used])
                if found:
                    return found
        state[name] = "done"
        return None

    for name in rows:
        if name not in state:
            found = visit(name, [name])
            if found:
                return found
    return None


def check(root):
    rows = read_table(root)
    files = program_files(root)
    problems = []
    for name, uses in rows.items():
        if not any(f == name or f.startswith(name + "/") for f in files):
            problems.append(f"ARCHITECTURE.md: the row {name} names no folder or file of the program")
        problems += [f"ARCHITECTURE.md: the row {name} uses {u}, which has no row" for u in uses if u not in rows]
    found = include_edges(root, files, rows, problems)
    links, unused_links = link_problems(read_targets(files, rows, root), found)
    problems += unused_links
    for edge, where in links.items():
        found.setdefault(edge, where)
    for (user, used), where in sorted(found.items()):
        if used not in rows[user]:
            problems.append(f"{where} is an edge {user} → {used}, which ARCHITECTURE.md's table does not have")
    for name, uses in rows.items():
        for used in uses:
            if used in rows and (name, used) not in found:
                problems.append(
                    f"ARCHITECTURE.md: the row {name} names {used}, but nothing of {name} includes or links it: drop it"
                )
    cycle = cycle_in(rows)
    if cycle:
        problems.append("ARCHITECTURE.md: the table's edges make a cycle: " + " → ".join(cycle))
    return problems, found, rows


def main(argv):
    if len(argv) == 3 and argv[1] == "--found":
        _, found, rows = check(argv[2])
        root = argv[2]

        def written(name):
            return name + "/" if os.path.isdir(os.path.join(root, name)) else name

        for name in rows:
            uses = [u for u in rows if (name, u) in found]
            cells = ", ".join(f"`{written(u)}`" for u in uses)
            print(f"| `{written(name)}` | {cells} |" if cells else f"| `{written(name)}` | |")
        return 0
    if len(argv) != 2:
        print(USAGE, file=sys.stderr)
        return 2
    problems, _, _ = check(argv[1])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
