#!/usr/bin/env python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""Planted faults: plants one single-token fault at a time in the library's
sources, rebuilds the sanitized test copies of the library and the tests in
a copy of the tree, runs the tests, and prints each fault they let through.

A fault that does not compile is counted apart, and so is one that leaves
the machine code of every kernel's test copy as it was; one that makes a
test run past its time limit counts as caught. The tests of a kernel whose
code a fault does not change are not run for it. Faults that cannot change a result
are listed, each with its reason, in equivalent.txt beside this script.

  tests/mutants/mutants.py [-j N] [--sample N [--seed S]] [--file GLOB]
                           [--lines A-B] [--list] [--keys] [--rev REV]
                           [--key KEY]... [--judge tests|prove] [--preset NAME]
                           [--prove-args ARGS]

With --judge prove the class proof (tests/class_proof.cpp, what make prove
runs) is the only judge: each kernel's proof, given --prove-args, instead of
the tests. --preset picks the build: prove-gcc is gcc at -O2 under
AddressSanitizer and UBSan, which keeps a loop that makes no progress endless
where clang may delete it, so that a fault which hangs is caught by its time
limit, and a read past a text by the sanitizer.
"""
import argparse, bisect, fnmatch, hashlib, json, os, queue, random, re, shutil
import subprocess, sys, tempfile, time
from concurrent.futures import ThreadPoolExecutor, as_completed
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
EQUIVALENT = HERE / "equivalent.txt"

# ---- Reading C++: tokens outside comments, string literals and directives.
PUNCT = sorted("""<<= >>= -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= ::
               { } [ ] ( ) ; : , . ? ~ ! + - * / % ^ & | = < >""".split(), key=len, reverse=True)
TOKEN = re.compile(r"""(?P<skip>\s+|//[^\n]*|/\*.*?\*/)
                   |(?P<lit>(?:u8|[uUL])?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"
                     |(?:u8|[uUL])?"(?:\\.|[^"\\\n])*" | (?:u8|[uUL])?'(?:\\.|[^'\\\n])*')
                   |(?P<num>\.?\d(?:[eEpP][+-]|[\w.'])*)
                   |(?P<id>[A-Za-z_]\w*)
                   |(?P<punct>""" + "|".join(map(re.escape, PUNCT)) + ")", re.S | re.X)
DIRECTIVE = re.compile(r"[ \t]*#(?:\\\n|[^\n])*")


# Code that only the test copies of the library hold, with which a test
# chooses the kernel it runs on: a fault there changes which kernel a test
# runs, never a result of the library, so none is planted there.
TEST_ONLY = re.compile(r"[ \t]*#[ \t]*ifdef[ \t]+UTF8TEXT_TEST_KERNEL_CHOICE\b")
CONDITIONAL = re.compile(r"[ \t]*#[ \t]*(if|ifdef|ifndef|endif)\b")


def without_test_only(text):
    """The text with the code of each test-only region blanked out, every
    offset and line kept."""
    out, depth, pos = [], 0, 0
    for line in text.splitlines(keepends=True):
        c = CONDITIONAL.match(line)
        if depth == 0 and TEST_ONLY.match(line):
            depth = 1
        elif depth > 0 and c:
            depth += -1 if c.group(1) == "endif" else 1
        elif depth > 0:
            line = re.sub(r"[^\n]", " ", line)
        out.append(line)
    return "".join(out)


def tokenize(text):
    """(kind, text, start, end) for each token; kinds are num, id, punct and
    lit (string and character literals, never mutated)."""
    text = without_test_only(text)
    tokens, pos, line_start = [], 0, True
    while pos < len(text):
        if line_start and (d := DIRECTIVE.match(text, pos)):
            pos = d.end()
            continue
        m = TOKEN.match(text, pos)
        if not m:
            raise SystemExit(f"cannot read the source at offset {pos}: {text[pos:pos + 20]!r}")
        if not m.group("skip"):
            kind = next(k for k in ("lit", "num", "id", "punct") if m.group(k))
            tokens.append((kind, m.group(), m.start(), m.end()))
        line_start = text.rfind("\n", pos, m.end()) >= 0 or (line_start and not m.group().strip())
        pos = m.end()
    return tokens


# ---- The faults.
RELATIONAL = {"<": ["<=", ">="], "<=": ["<", ">"], ">": [">=", "<="], ">=": [">", "<"],
              "==": ["!="], "!=": ["=="]}
INTEGER = re.compile(r"(0[xX])?([0-9a-fA-F']+)([uUlLzZ]*)$")
# Tokens that end an additive operand: dropping "+ x" before one of them
# leaves a well-formed expression.
AFTER_OPERAND = set(") ] , ; } ? : + - < > <= >= == != && || & | ^ << >>".split())
NOT_OPERANDS = {"return", "case", "else", "do", "sizeof", "throw", "true", "false"}
CASTS = {"static_cast", "reinterpret_cast", "const_cast", "dynamic_cast", "template"}
STATEMENT_START = set("; { } ( ) do else".split())


def integer(token, value):
    """The literal `token` with its value replaced, in the same form."""
    m = INTEGER.match(token)
    if value < 0:
        return None
    if not m.group(1):
        return f"{value}{m.group(3)}"
    digits = m.group(2).replace("'", "")
    hexdigits = f"{value:x}" if any(c in "abcdef" for c in digits) else f"{value:X}"
    return m.group(1) + hexdigits.rjust(len(digits), "0") + m.group(3)


def integer_value(token):
    m = INTEGER.match(token)
    if not m or not m.group(1) and (not m.group(2).replace("'", "").isdigit()
                                     or len(m.group(2)) > 1 and token[0] == "0"):
        return None  # not an integer, or octal
    return int(m.group(2).replace("'", ""), 16 if m.group(1) else 10)


def closing(toks, i, opening, close):
    """Index of the token that closes the bracket opened at toks[i]."""
    depth = 0
    for j in range(i, len(toks)):
        t = toks[j][1]
        depth += (t == opening) - (t == close) - (2 if close == ">" and t == ">>" else 0)
        if depth <= 0:
            return j
    return len(toks) - 1


def template_names(toks):
    """The names that the tokens declare as templates."""
    names = set()
    for i, (_, t, _, _) in enumerate(toks):
        if t == "template" and i + 1 < len(toks) and toks[i + 1][1] == "<":
            for j in range(closing(toks, i + 1, "<", ">") + 1, len(toks)):
                if toks[j][1] in ("struct", "class"):
                    names.add(toks[j + 1][1])
                    break
                if toks[j][1] in ("(", ";", "{", "="):
                    names.add(toks[j - 1][1])
                    break
    return names


def template_brackets(toks, names):
    """Indices of the < and > tokens that bracket template arguments, and of
    the tokens of static assertions, which only ever fail to compile."""
    brackets = set()
    for i in range(1, len(toks)):
        if toks[i][1] == "static_assert":
            brackets.update(range(i, closing(toks, i + 1, "(", ")") + 1))
        if toks[i][1] == "<" and toks[i - 1][1] in names:
            brackets.update((i, closing(toks, i, "<", ">")))
    return brackets


def operand_end(toks, i):
    """End index of the additive operand starting at toks[i] (atoms joined by
    * and /), or None when it is not such a simple operand."""
    j = i
    while True:
        if toks[j][0] not in ("id", "num") or toks[j][1] in NOT_OPERANDS:
            return None
        if toks[j + 1][1] in ("*", "/"):
            j += 2
            continue
        return j if toks[j + 1][1] in AFTER_OPERAND else None


def faults(text, names):
    """(start, end, replacement) for each fault planted in the source text;
    `names` are the names of templates."""
    toks = tokenize(text) + [("punct", ";", len(text), len(text))] * 3
    brackets = template_brackets(toks, names)
    out = []
    for i, (kind, t, start, end) in enumerate(toks[:-3]):
        if i in brackets and t not in ("<", ">"):
            continue
        prev, nxt = toks[i - 1][1] if i else ";", toks[i + 1][1]
        if t in RELATIONAL and i not in brackets:
            out += [(start, end, r) for r in RELATIONAL[t]]
        elif t in ("&&", "||"):
            out.append((start, end, "||" if t == "&&" else "&&"))
        elif t in ("true", "false"):
            out.append((start, end, "false" if t == "true" else "true"))
        elif t == "!":
            out.append((start, end, ""))
        elif kind == "num" and (value := integer_value(t)) is not None:
            out += [(start, end, r) for r in (integer(t, value - 1), integer(t, value + 1)) if r]
        elif t == "if" and nxt == "constexpr" and toks[i + 2][1] == "(":
            j = closing(toks, i + 2, "(", ")")
            a, b = toks[i + 3][2], toks[j - 1][3]
            cond = text[a:b]
            out.append((a, b, f"!{cond}" if j == i + 4 else f"!({cond})"))
        elif t in ("+", "-") and (toks[i - 1][0] in ("id", "num") and prev not in NOT_OPERANDS
                                  or prev in (")", "]")):
            # Offsets: dropped, and, where named, moved by one.
            j = operand_end(toks, i + 1)
            if j is not None:
                b = toks[j][3]
                out.append((start, b, ""))
                if any(toks[k][0] == "id" for k in range(i + 1, j + 1)):
                    out += [(start, b, text[start:b] + " + 1"), (start, b, text[start:b] + " - 1")]
        elif t in ("+=", "-="):
            j = i + 1
            while toks[j][1] not in (";", ")", ","):
                j = closing(toks, j, "(", ")") + 1 if toks[j][1] == "(" else j + 1
            a, b = toks[i + 1][2], toks[j - 1][3]
            step = text[a:b]
            value = integer_value(step)
            if value is not None:
                out += [(a, b, integer(step, v)) for v in {value // 2, value * 2} - {value}]
            else:
                e = step if j == i + 2 else f"({step})"
                out += [(a, b, f"{e} / 2"), (a, b, f"2 * {e}")]
        elif t in ("++", "--"):
            twice = "+= 2" if t == "++" else "-= 2"
            if toks[i + 1][0] == "id" and toks[i + 2][1] in (";", ")") and prev in STATEMENT_START:
                name = toks[i + 1]
                out += [(start, name[3], f"(void){name[1]}"), (start, name[3], f"{name[1]} {twice}")]
            elif (toks[i - 1][0] == "id" and nxt in (";", ")")
                  and (toks[i - 2][1] if i > 1 else ";") in STATEMENT_START):
                name = toks[i - 1]
                out += [(name[2], end, f"(void){name[1]}"), (name[2], end, f"{name[1]} {twice}")]
            else:
                out.append((start, end, ""))
    return sorted(set(out))


class Mutant:
    def __init__(self, file, text, start, end, replacement, lines):
        self.file, self.start, self.end, self.replacement = file, start, end, replacement
        self.line = bisect.bisect_right(lines, start) + 1
        self.text = text[lines[self.line - 2] if self.line > 1 else 0:].split("\n", 1)[0].strip()
        shown = lambda s: " ".join(s.split()) or "(nothing)"
        self.change = f"{shown(text[start:end])} -> {shown(replacement)}"
        self.key = None

    def apply(self, text):
        return text[:self.start] + self.replacement + text[self.end:]

    def where(self):
        return f"{self.file}:{self.line}: {self.text}  [{self.change}]"


def library_sources(tree):
    """src/utf8.cpp and the headers of src/ that it includes, but for the
    public header."""
    found, todo = [], ["utf8.cpp"]
    while todo:
        name = todo.pop(0)
        if name in found or name == "utf8.h" or not (tree / "src" / name).is_file():
            continue
        found.append(name)
        todo += re.findall(r'^\s*#\s*include\s+"([^"]+)"', (tree / "src" / name).read_text(), re.M)
    return [f"src/{name}" for name in found]


def plant(tree):
    mutants, texts = [], {f: (tree / f).read_text() for f in library_sources(tree)}
    names = CASTS.union(*(template_names(tokenize(text)) for text in texts.values()))
    for file, text in texts.items():
        lines = [m.end() for m in re.finditer("\n", text)]
        seen = {}
        for fault in faults(text, names):
            m = Mutant(file, text, *fault, lines)
            name = (m.text, m.change)
            seen[name] = seen.get(name, 0) + 1
            m.key = f"{file}: {m.text}  [{m.change} #{seen[name]}]"
            mutants.append(m)
    return mutants


def read_equivalent():
    """Key -> reason. Each entry is a key line, as --keys prints it, then an
    indented line with the reason."""
    listed, key = {}, None
    for n, line in enumerate(EQUIVALENT.read_text().splitlines() if EQUIVALENT.exists() else [], 1):
        if not line.strip() or line.startswith("#"):
            continue
        if line[0].isspace() and key:
            listed[key], key = line.strip(), None
        elif line[0].isspace() or key:
            raise SystemExit(f"{EQUIVALENT}:{n}: each key needs one indented line of reason")
        else:
            key = line.strip()
    if key:
        raise SystemExit(f"{EQUIVALENT}: the last key has no reason")
    return listed


# ---- Building and testing, one tree and build directory per worker.
def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw).returncode


def check(cmd, what, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode:
        raise SystemExit(f"{what} failed:\n{r.stdout[-3000:]}{r.stderr[-3000:]}")
    return r.stdout


class Worker:
    def __init__(self, work, n, pristine, judge="tests", preset="default", prove_args=()):
        self.tree, self.build = work / f"w{n}" / "tree", work / f"w{n}" / "build"
        self.pristine = pristine
        self.judge, self.preset, self.prove_args = judge, preset, list(prove_args)

    def setup(self, share):
        """Configures as the default preset does and builds the executables
        that test the test copies of the library; returns their tests by
        name as (command, directory), and the time each takes."""
        shutil.copytree(self.pristine, self.tree, copy_function=shutil.copy, dirs_exist_ok=True)
        check(["cmake", "-S", self.tree, "-B", self.build, "--preset", self.preset,
               "-DUTF8TEXT_BUILD_TESTS=ON", "-DUTF8TEXT_BUILD_BENCHMARKS=OFF",
               "-DUTF8TEXT_BUILD_FUZZERS=OFF"], "configuring")
        ninja = lambda *a: check(["ninja", "-C", self.build, *a], "ninja " + " ".join(a))
        # Every executable but those linked with the shipped library, which
        # is compiled under src/ of the build tree.
        self.targets = [line.split(":")[0] for line in ninja("-t", "targets", "all").splitlines()
                        if "_EXECUTABLE_LINKER_" in line and not re.search(r"^/|\[", line)]
        self.targets = [t for t in self.targets
                        if not re.search(r"^\s*(\|\|? )?src/", ninja("-t", "query", t), re.M)]
        if self.judge == "prove":
            self.targets = [t for t in self.targets if "utf8text_class_proof_" in t]
        ninja("-j2", *self.targets)
        self.code = self.kernel_code()
        exes = {str(self.build / t) for t in self.targets}
        self.tests = {}
        if self.judge == "prove":
            # One step a kernel: its whole proof, or the part --prove-args name.
            for exe in sorted(exes):
                kernel = exe.rsplit("utf8text_class_proof_", 1)[1]
                self.tests[f"{kernel}.class_proof"] = ([exe, *self.prove_args], None)
        tests = {"tests": []} if self.judge == "prove" else json.loads(
            check(["ctest", "--test-dir", self.build, "--show-only=json-v1"], "ctest"))
        for t in tests["tests"]:
            props = {p["name"]: p["value"] for p in t.get("properties", [])}
            if t.get("command") and t["command"][0] in exes and not props.get("DISABLED"):
                self.tests[t["name"]] = (t["command"], props.get("WORKING_DIRECTORY"))
        # This worker's share (k, n): every n-th test from the k-th.
        times = {}
        for name, (cmd, cwd) in list(self.tests.items())[share[0]::share[1]]:
            begin = time.monotonic()
            if run(cmd, cwd=cwd):
                raise SystemExit(f"the unmutated test {name} fails in {self.build}")
            times[name] = time.monotonic() - begin
        return times

    def kernel_code(self):
        """Kernel -> a digest of the machine code of its test copy of the
        library, debug information left out: the tests of a kernel whose
        code a mutant leaves as it was cannot tell the mutant apart."""
        code = {}
        for obj in sorted(self.build.glob("tests/CMakeFiles/utf8text_*.dir/**/utf8.cpp.o")):
            kernel = obj.relative_to(self.build / "tests/CMakeFiles").parts[0][len("utf8text_"):-4]
            stripped = obj.with_suffix(".stripped")
            check(["objcopy", "--strip-debug", obj, stripped], "objcopy")
            code[kernel] = hashlib.sha256(stripped.read_bytes()).hexdigest()
        return code

    def command(self, names):
        """One command for tests of one gtest executable, or for one test."""
        cmd, cwd = self.tests[names[0]]
        filters = [a for a in cmd if a.startswith("--gtest_filter=")]
        if not filters:
            return cmd, cwd
        patterns = [self.tests[n][0][cmd.index(filters[0])].split("=", 1)[1] for n in names]
        rest = [a for a in cmd if not a.startswith("--gtest_filter=")]
        return rest + ["--gtest_filter=" + ":".join(patterns), "--gtest_fail_fast",
                       "--gtest_break_on_failure", "--gtest_brief=1"], cwd

    def try_mutant(self, m, steps):
        path = self.tree / m.file
        original = (self.pristine / m.file).read_text()
        path.write_text(m.apply(original))
        try:
            for attempt in range(2):
                build = subprocess.run(["ninja", "-C", self.build, "-j2", *self.targets],
                                       capture_output=True, text=True)
                errors = [l for l in build.stdout.splitlines() if " error: " in l]
                if errors:
                    return "not compiled", errors[0].strip().replace(f"{self.tree}/", "")
                if build.returncode == 0:
                    break
            else:
                # Compiled and linked, but listing the tests of an executable
                # failed twice: the mutant breaks the tests before they run.
                return "killed", "the listing of the tests"
            code = self.kernel_code()
            changed = {k for k in code if code[k] != self.code.get(k)}
            if not changed:
                return "same code", None
            for names, limit in steps:
                # Tests are named <kernel>.<test>: those of kernels whose
                # code is unchanged are left out.
                names = [n for n in names if n.split(".")[0] not in code or
                         n.split(".")[0] in changed]
                if not names:
                    continue
                cmd, cwd = self.command(names)
                try:
                    if run(cmd, cwd=cwd, timeout=limit):
                        return "killed", names[0]
                except subprocess.TimeoutExpired:
                    return "timeout", names[0]
            return "survived", None
        finally:
            path.write_text(original)


def plan(tests, times, factor, quick=0.5):
    """The tests in the order they run for each mutant, quickest first: the
    quick tests of one executable together, each slower test alone. Each
    step is (test names, time limit)."""
    groups = {}
    for name in sorted(tests, key=lambda n: times[n]):
        cmd = tests[name][0]
        gtest = any(a.startswith("--gtest_filter=") for a in cmd)
        key = (cmd[0], "quick") if gtest and times[name] < quick else name
        groups.setdefault(key, []).append(name)
    steps = sorted(groups.values(), key=lambda names: sum(times[n] for n in names))
    return [(names, factor * sum(times[n] for n in names) + 5) for names in steps]


def copy_sources(dest, rev):
    if rev:
        archive = subprocess.run(["git", "-C", ROOT, "archive", rev], capture_output=True, check=True)
        subprocess.run(["tar", "-x", "-C", dest], input=archive.stdout, check=True)
        return rev + " = " + check(["git", "-C", ROOT, "rev-parse", "--short", rev], "git").strip()
    files = check(["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others",
                   "--exclude-standard"], "git").split("\0")
    for f in filter(None, files):
        if (ROOT / f).is_file():
            (dest / f).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / f, dest / f)
    return "the working tree"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("-j", type=int, default=len(os.sched_getaffinity(0)),
                    help="workers (default: nproc)")
    ap.add_argument("--rev", help="mutate this commit (default: the working tree as it is now)")
    ap.add_argument("--sample", type=int, help="run a fixed sample of N of the mutants (those "
                    "listed as equivalent in it are skipped)")
    ap.add_argument("--seed", type=int, default=1, help="the sample's seed (default 1)")
    ap.add_argument("--file", help="only files matching this glob (e.g. '*sse2*')")
    ap.add_argument("--lines", help="only lines A-B (or A) of those files")
    ap.add_argument("--key", action="append", help="only the mutant with this key (as --keys "
                    "prints it); may be given more than once")
    ap.add_argument("--list", action="store_true", help="print the mutants; build nothing")
    ap.add_argument("--keys", action="store_true", help="end with the survivors' keys, to be "
                    "pasted into equivalent.txt")
    ap.add_argument("--run-listed", action="store_true", help="run the listed mutants too, "
                    "and report those the tests now catch")
    ap.add_argument("--timeout-factor", type=float, default=3.0,
                    help="time limit of a test, as a multiple of its unmutated time (+5 s)")
    ap.add_argument("--workdir", help="directory for the trees and builds (default: a new one "
                    "in /tmp, removed at the end)")
    ap.add_argument("--judge", choices=("tests", "prove"), default="tests",
                    help="what judges a fault: the tests (default), or the class proof alone")
    ap.add_argument("--preset", default="default", help="the CMake preset of the builds "
                    "(default: default; prove-gcc, gcc with the sanitizers, keeps endless loops endless)")
    ap.add_argument("--prove-args", default="", help="with --judge prove, the options of "
                    "each kernel's proof (default: none, the whole proof)")
    ap.add_argument("-v", "--verbose", action="store_true", help="print every mutant's fate")
    args = ap.parse_args()

    work = Path(args.workdir or tempfile.mkdtemp(prefix="mutants-")).resolve()
    pristine = work / "pristine"
    shutil.rmtree(pristine, ignore_errors=True)
    pristine.mkdir(parents=True)
    try:
        origin = copy_sources(pristine, args.rev)
        every = plant(pristine)
        listed = read_equivalent()
        keys = {m.key for m in every}
        for key in listed.keys() - keys:
            print(f"warning: equivalent.txt lists a mutant that is not planted: {key}")
        mutants = [m for m in every if (not args.file or fnmatch.fnmatch(m.file, args.file)
                                        or fnmatch.fnmatch(Path(m.file).name, args.file))]
        if args.lines:
            a, _, b = args.lines.partition("-")
            mutants = [m for m in mutants if int(a) <= m.line <= int(b or a)]
        if args.key:
            mutants = [m for m in mutants if m.key in set(args.key)]
        if args.sample is not None and args.sample < len(mutants):
            # Drawn from every planted fault, listed or not, so that the
            # sample stays the same as faults are listed.
            mutants = sorted(random.Random(args.seed).sample(mutants, args.sample),
                             key=lambda m: (m.file, m.start))
        skipped = [] if args.run_listed else [m for m in mutants if m.key in listed]
        todo = [m for m in mutants if m not in skipped]
        print(f"mutating {origin}: {', '.join(library_sources(pristine))}; {len(every)} mutants, "
              f"{len(todo)} to run, {len(skipped)} listed as equivalent")
        if args.list:
            for m in todo:
                print(m.key if args.keys else m.where())
            return 0
        return run_mutants(args, work, pristine, todo, skipped, listed)
    finally:
        if not args.workdir:
            shutil.rmtree(work, ignore_errors=True)


def run_mutants(args, work, pristine, todo, skipped, listed):
    if not todo:
        print(f"{len(skipped)} planted, all listed as equivalent")
        return 0
    workers = [Worker(work, n, pristine, args.judge, args.preset, args.prove_args.split())
               for n in range(max(1, min(args.j, len(todo))))]
    begin = time.monotonic()
    with ThreadPoolExecutor(len(workers)) as pool:
        # The workers time the unmutated tests between them; each test's time
        # limit is a multiple of that time.
        shares = [(k, len(workers)) for k in range(len(workers))]
        measured = list(pool.map(Worker.setup, workers, shares))
    times = {name: took for share in measured for name, took in share.items()}
    steps = plan(workers[0].tests, times, args.timeout_factor)
    print(f"set up {len(workers)} workers in {time.monotonic() - begin:.0f} s; the unmutated tests "
          f"take {sum(times.values()):.1f} s a worker, in {len(steps)} steps")
    if args.verbose:
        for names, limit in steps:
            print(f"  {sum(times[n] for n in names):6.2f} s, limit {limit:4.0f} s: {names[0]}"
                  + (f" and {len(names) - 1} more" if len(names) > 1 else ""))

    free = queue.Queue()
    for w in workers:
        free.put(w)

    def job(m):
        w = free.get()
        try:
            started = time.monotonic()
            fate, test = w.try_mutant(m, steps)
            return fate, test, time.monotonic() - started
        finally:
            free.put(w)

    begin, results = time.monotonic(), {}
    with ThreadPoolExecutor(len(workers)) as pool:
        futures = {pool.submit(job, m): m for m in todo}
        try:
            for done, future in enumerate(as_completed(futures), 1):
                m = futures[future]
                fate, test, took = results[m] = future.result()
                if args.verbose or (fate == "survived" and m.key not in listed):
                    by = f" ({test})" if fate == "not compiled" else f" by {test}" if test else ""
                    print(f"[{done}/{len(todo)}] {fate}{by} ({took:.1f} s): {m.where()}", flush=True)
                elif done % 25 == 0:
                    print(f"[{done}/{len(todo)}] {time.monotonic() - begin:.0f} s", flush=True)
        except KeyboardInterrupt:
            pool.shutdown(cancel_futures=True)
            raise
    elapsed = time.monotonic() - begin

    count = lambda *fates: sum(1 for f, _, _ in results.values() if f in fates)
    survivors = [m for m in todo if results[m][0] == "survived" and m.key not in listed]
    caught_listed = [m for m in todo if m.key in listed and results[m][0] in ("killed", "timeout")]
    hangs = [m for m in todo if results[m][0] == "timeout"]
    if hangs:
        print("\ncaught by a time limit:")
        for m in hangs:
            print(f"  {m.where()}  ({results[m][1]})")
    if caught_listed:
        print("\nlisted as equivalent, yet caught by the tests:")
        for m in caught_listed:
            print(f"  {m.where()}")
    if survivors:
        print("\nsurvivors:")
        for m in survivors:
            print(f"  {m.where()}")
    if args.keys and survivors:
        print("\nkeys:")
        for m in survivors:
            print(m.key)
    listed_n = len(skipped) + sum(1 for m in todo if m.key in listed and results[m][0] == "survived")
    print(f"\n{len(todo) + len(skipped)} planted: {count('killed', 'timeout')} killed "
          f"({count('timeout')} by a time limit), {count('not compiled')} not compiled, "
          f"{count('same code')} compiled to the same code, "
          f"{listed_n} listed as equivalent, {len(survivors)} surviving")
    print(f"{elapsed:.0f} s for {len(todo)} mutants on {len(workers)} workers: "
          f"{elapsed * len(workers) / max(1, len(todo)):.1f} s a mutant a worker")
    return 1 if survivors or caught_listed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit("interrupted")
