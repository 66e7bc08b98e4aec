#!/usr/bin/env python3
"""Size figures of the main window class frmHalvaneMain.

  usage: scripts/main-window-figures.py [checkout] [-v]   (-v lists the forwarders)

- bases: the classes it derives from;
- host pure virtuals: the "= 0" members of the headers of those bases;
- member functions: the functions its class body declares or defines;
- one-statement forwarders: member bodies (inline in the header or in the .cpp) with one
  statement that calls a member of another object: "to a part" when it reaches a part
  or a control (m_x->f(), m_x.f(), Control->f()), "reading the session" when it only
  calls the session; an accessor that returns a member without a call is not one;
- relay lambdas: lambdas whose body is one statement, when they are the entries of a
  table of names ({"name", [..] { ... }}, as a menu table's), or when that statement calls
  a member of a part (m_x->f(), w->m_x->f()); a lambda handed to a step of a procedure
  (step(...), skipFailure(...)) is part of that procedure, not a relay;
- relays: the forwarders and the relay lambdas together;
- menu entries the window names: the entry names written in the window's click dispatch
  (menuEntryClicked and the functions of the window it calls);
- code lines: the lines of the .h and .cpp that are neither blank nor comment."""
import re, sys, pathlib
args = [a for a in sys.argv[1:] if a != "-v"]
root = pathlib.Path(args[0] if args else ".")
h = (root / 'src/halvane/main/frmHalvaneMain.h').read_text()
cpp = (root / 'src/halvane/main/frmHalvaneMain.cpp').read_text()

def strip_comments(s):
    s = re.sub(r'/\*.*?\*/', '', s, flags=re.S)
    return re.sub(r'//[^\n]*', '', s)

hs, cs = strip_comments(h), strip_comments(cpp)
m = re.search(r'class frmHalvaneMain\s*:(.*?)\{', hs, re.S)
bases = [b.split()[-1] for b in m.group(1).split(',')]
pure = 0
for b in bases:
    name = b.split('::')[-1]
    for p in (root / 'src').rglob(name + '.h'):
        pure += len(re.findall(r'=\s*0\s*;', strip_comments(p.read_text())))
        break
body = hs[m.end():]
depth, decl, members = 0, '', []
for ch in body:
    if depth == 0 and ch in ';{':
        d = decl.strip()
        if '(' in d and not d.startswith(('Q_OBJECT', 'friend')):
            members.append(d)
        decl = ''
        if ch == '{': depth = 1
        continue
    if depth:
        depth += (ch == '{') - (ch == '}')
        if depth == 0: decl = ''
        continue
    decl += ch
    if decl.strip().endswith(':') and decl.strip() in ('public:', 'private:', 'protected:'): decl = ''
# Function bodies: inline in the header and defined in the .cpp.
bodies = []
for src, pat in ((hs[m.end():], r'^\s+[^\n;{}()]*\w+\([^;{}]*\)\s*(const)?\s*(override)?\s*\{'),
                 (cs, r'^[^\s#][^\n;{}]*frmHalvaneMain::~?\w+\([^;{]*\)\s*(const)?\s*\{')):
    for fm in re.finditer(pat, src, re.M):
        i, depth = fm.end(), 1
        while depth and i < len(src):
            depth += (src[i] == '{') - (src[i] == '}'); i += 1
        bodies.append(src[fm.end():i - 1])
fwd_part = fwd_session = 0
verbose = "-v" in sys.argv
for b in bodies:
    t = b.strip()
    if t.count(';') != 1 or '{' in t: continue
    if not re.search(r'(->|\.)\w+\(', t) or re.fullmatch(r'return m_\w+\.get\(\);', t):
        continue  # an accessor, not a forwarder
    if re.search(r'\bm_session\.', t) and not re.search(r'\bm_(?!session)\w+(->|\.)', t):
        fwd_session += 1
        if verbose: print('S', t)
    elif re.search(r'\b(m_\w+|[A-Z]\w*\d\w*|NodeTreeView)(->|\.)\w+', t) or re.search(r'\*m_\w+;', t):
        fwd_part += 1
        if verbose: print('P', t)
# Lambdas whose one statement calls a part.
part_call = re.compile(r'\b(\w+->)?m_\w+(->|\.)\w+\(|\b[A-Z]\w*\d\w*(->|\.)\w+\(')
relay_lambdas = 0
for lm in re.finditer(r'\[[^\[\]]*\]\s*(\([^()]*\))?\s*(mutable\s*)?(->\s*[\w:<>]+\s*)?\{', cs):
    i, depth = lm.end(), 1
    while depth and i < len(cs):
        depth += (cs[i] == '{') - (cs[i] == '}'); i += 1
    t = cs[lm.end():i - 1].strip()
    before = cs[max(0, lm.start() - 80):lm.start()]
    # An entry of a table of names ({"name", [..] { one statement }}) relays whatever it calls.
    table_entry = re.search(r'\{\s*(QStringLiteral\(|QLatin1String\()?"\w+"\)?\s*,\s*$', before)
    if t.count(';') != 1 or '{' in t or not (table_entry or part_call.search(t)):
        continue
    if re.search(r'\b(step|skipFailure)\s*\(\s*("[^"]*"\s*,\s*)?$', before):
        continue
    relay_lambdas += 1
    if verbose: print('L', t)
# Entry names written in the click dispatch.
named = set()
for fn in ('menuEntryClicked', 'runNamedCommand'):
    fm = re.search(r'frmHalvaneMain::' + fn + r'\([^)]*\)\s*\{', cs)
    if not fm: continue
    i, depth = fm.end(), 1
    while depth and i < len(cs):
        depth += (cs[i] == '{') - (cs[i] == '}'); i += 1
    named |= set(re.findall(r'"(\w+)"', cs[fm.end():i - 1]))
lines = sum(1 for l in (cs + '\n' + hs).splitlines() if l.strip())
print(f'bases {len(bases)}  host pure virtuals {pure}  member functions {len(members)}  '
      f'one-statement forwarders {fwd_part + fwd_session} (to a part {fwd_part}, reading the session {fwd_session})  '
      f'relay lambdas {relay_lambdas}  relays {fwd_part + fwd_session + relay_lambdas}  '
      f'menu entries the window names {len(named)}  '
      f'code lines (.h+.cpp, no blanks/comments) {lines}')
