"""Checks the fleet test's outcome (tests/ansible/fleet) from the plays' output,
the simulators' directories and logs, and the second local user's log. One
case per row: each controller of the deploy, each host of the check-mode
play, the second deploy, the forged line on port 23, the second local user,
the stage directories, and the collection's rows the fleet script wrote.
Prints "N passed, M failed[, K skipped]"."""

import argparse
import json
import os
import re
import sys

FATAL = re.compile(r"^fatal: \[(?P<host>[^\]\s]+)(?: -> [^\]]+)?\]: FAILED! => (?P<result>\{.*\})$")
SHOWN = re.compile(r'^ok: \[(?P<host>[^\]\s]+)\] => \{$')
MSG = re.compile(r'^\s+"msg": (?P<text>".*")$')
RECAP = re.compile(r"^(?P<host>\S+)\s+: ok=\d+\s+changed=(?P<changed>\d+)\s+unreachable=(?P<unreachable>\d+)"
                   r"\s+failed=(?P<failed>\d+)")
FORGED = "size 5000"


class Play:
    """What one ansible-playbook run said of each host."""

    def __init__(self, path):
        self.text = open(path, encoding="utf-8", errors="replace").read()
        self.fatal, self.recap, self.shown = {}, {}, {}
        showing = None
        for line in self.text.splitlines():
            m = MSG.match(line)
            if m and showing:
                self.shown[showing] = json.loads(json.loads(m.group("text")))
            m = SHOWN.match(line)
            showing = m.group("host") if m else None
            m = FATAL.match(line)
            if m and m.group("host") not in self.fatal:
                self.fatal[m.group("host")] = json.loads(m.group("result"))
            m = RECAP.match(line)
            if m:
                self.recap[m.group("host")] = {k: int(m.group(k)) for k in ("changed", "unreachable", "failed")}

    def msg(self, host):
        return self.fatal.get(host, {}).get("msg", "")

    def fact_lines(self, host):
        """The machine lines the host's facts hold (a failed task's result too)."""
        if host in self.shown:
            return self.shown[host]["lines"]
        facts = self.fatal.get(host, {}).get("ansible_facts", {})
        return [t.get("line", "") for t in facts.get("tavrel_transfers", [])]

    def heard_forgery(self, host):
        if self.shown.get(host, {}).get("heard"):
            return True
        return any(FORGED in line for line in self.fatal.get(host, {}).get("stdout_lines", []))


def read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def pairs(items):
    return dict(item.split("=", 1) for item in items)


class Rows:
    def __init__(self):
        self.passed = self.failed = self.skipped = 0

    def add(self, name, problems, ok_words="", skipped=None):
        if skipped:
            self.skipped += 1
            print("skipped: %s: %s" % (name, skipped))
        elif problems:
            self.failed += 1
            print("FAIL %s: %s" % (name, "; ".join(problems)))
        else:
            self.passed += 1
            print("ok   %s %s" % (name, ok_words))


def deploy_rows(rows, args, play, work):
    expected_failures = {h: w.split("|") for h, w in pairs(args.fail).items()}
    old = pairs(args.old)
    programs = pairs(args.program)
    scripted = pairs(args.script)
    default_program = os.path.join(work, "files", "prog.bin")
    hosts = ["ctl%02d" % i for i in range(1, args.count + 1)]
    unknown = sorted(h for h in set(play.fatal) | set(play.recap) if h.startswith("ctl") and h not in hosts)
    for host in hosts + unknown:
        problems = []
        r = play.recap.get(host)
        program_path = programs.get(host, default_program)
        program = read(program_path, "rb")
        name = os.path.basename(program_path)
        saved = read(os.path.join(work, "sim", host, name), "rb")
        sim_log = read(os.path.join(work, "sim", host + ".log")) or ""
        msg = play.msg(host)
        if "Traceback" in msg:
            problems.append("a Python traceback")
        if r is None:
            problems.append("not in the play recap")
        elif host in expected_failures:
            if r["failed"] != 1:
                problems.append("failed=%d in the recap, expected 1" % r["failed"])
            for words in expected_failures[host]:
                if words not in msg:
                    problems.append("the failure %r does not say %r" % (msg, words))
            if host in old:
                if saved != read(old[host], "rb"):
                    problems.append("the controller no longer holds its older %s" % name)
            elif saved is not None:
                problems.append("the simulator saved a file")
            # The run command after the failed transfer must never arrive.
            if re.search(r"^(line %s|run )" % re.escape(name), sim_log, re.M):
                problems.append("the run command reached the controller")
        else:
            if r["failed"] != 0 or r["unreachable"] != 0 or host in play.fatal:
                problems.append("failed: %s" % (msg or "see the log"))
            if saved is None:
                problems.append("the simulator saved no %s" % name)
            elif saved != program:
                problems.append("the saved %s differs from the program" % name)
            run_line = scripted.get(host, "%s fast 2" % name)
            if ("run " + run_line + "\n") not in sim_log:
                problems.append("the simulator did not run %r" % run_line)
            lines = play.fact_lines(host)
            pattern = r"transfer %s size %d blocks \d+ time \d+\.\d{3} ok" % (re.escape(name), len(program or b""))
            if len(lines) != 1 or not re.fullmatch(pattern, lines[0]):
                problems.append("the facts' machine lines are %r" % lines)
        if host in unknown:
            problems.append("not a controller of the inventory")
        what = ("failed as expected: " + msg) if host in expected_failures else "deployed"
        rows.add(host, problems, what)
    return hosts


def forged_row(rows, play, hosts):
    problems = []
    fooled = [h for h in hosts if any(FORGED in line for line in play.fact_lines(h))]
    if fooled:
        problems.append("the forged line became the facts of %s" % ", ".join(fooled))
    heard = [h for h in hosts if play.heard_forgery(h)]
    if not heard:
        problems.append("the forged line reached no tavrel (port 23)")
    rows.add("forged line on port 23", problems, "shown by %s, in no facts" % ", ".join(heard))


def racer_row(rows, work):
    if os.path.exists(os.path.join(work, "racer", "none")):
        rows.add("second local user", [], skipped=read(os.path.join(work, "racer", "none")).strip())
        return
    log = read(os.path.join(work, "racer", "log")) or ""
    swapped = re.findall(r"^swapped (.*)$", log, re.M)
    closed = re.findall(r"^closed (.*)$", log, re.M)
    problems = []
    if "ready" not in log:
        problems.append("the second user did not start: %s" % read(os.path.join(work, "racer", "out")))
    if swapped:
        problems.append("it replaced %s" % ", ".join(swapped[:5]))
    if not closed:
        problems.append("it saw no stage directory to try")
    rows.add("second local user", problems, "could enter none of %d stage and scratch directories" % len(closed))


def stage_row(rows, work):
    left = [n for n in os.listdir(os.path.join(work, "tmp")) if n.startswith(("tavrel-stage-", "tavrel-run-"))]
    rows.add("stage directories removed", ["left: %s" % ", ".join(left)] if left else [], "after every run")


def check_rows(rows, work):
    play = Play(os.path.join(work, "check.log"))
    expected = {
        "chk-good": (1, "would download prog.bin"),
        "chk-noload": (0, "would run the script; it downloads nothing"),
        "chk-port0": (None, "the port must be a number from 1 to 65535, not 0"),
        "chk-address": (None, "'not an address!' is neither an IPv4 address nor a host name"),
        # Refused by the module before anything runs; the play itself runs
        # only inside the fleet's private network namespace.
        "chk-ipv4": (None, "'10.0.0.300' is not an IPv4 address"),
        "chk-program": (None, "missing.bin is not a file on the control node"),
        "chk-script": (None, "could not locate file in lookup: %s/files/missing.F4" % work),
        "chk-binary": (None, "not-executable cannot be run (no execute permission)"),
    }
    for host, (changed, words) in expected.items():
        problems = []
        r = play.recap.get(host)
        if r is None:
            problems.append("not in the play recap")
        elif changed is None:
            if r["failed"] != 1:
                problems.append("failed=%d, expected 1" % r["failed"])
            if words not in play.msg(host):
                problems.append("the failure %r does not say %r" % (play.msg(host), words))
        else:
            if r["failed"] != 0:
                problems.append("failed: %s" % play.msg(host))
            if r["changed"] != changed:
                problems.append("changed=%d, expected %d" % (r["changed"], changed))
            if words not in play.shown.get(host, {}).get("msg", ""):
                problems.append("said %r" % play.shown.get(host, {}).get("msg"))
            sim_log = read(os.path.join(work, "sim", host + ".log")) or ""
            if "\npeer " in sim_log:
                problems.append("something reached the controller in check mode")
        rows.add("check mode: " + host, problems, words)
    rows.add("check mode: no traceback", ["a Python traceback in the log"] if "Traceback" in play.text else [])


def again_rows(rows, args, work):
    play = Play(os.path.join(work, "again.log"))
    expected = {"ctl01": (0, 1), "ctl02": (1, 2), "ctl03": (0, 1)}
    nak = list(pairs(args.fail))[0]
    for host, (changed, saves) in expected.items():
        problems = []
        r = play.recap.get(host)
        sim_log = read(os.path.join(work, "sim", host + ".log")) or ""
        if r is None:
            problems.append("not in the play recap")
        else:
            if r["failed"] != 0:
                problems.append("failed: %s" % play.msg(host))
            if r["changed"] != changed:
                problems.append("changed=%d, expected %d" % (r["changed"], changed))
        got = len(re.findall(r"^saved prog\.bin ", sim_log, re.M))
        if got != saves:
            problems.append("the controller took prog.bin %d times, expected %d" % (got, saves))
        what = "forced: deployed again" if changed else "ok by the record, nothing sent"
        rows.add("second deploy: " + host, problems, what)
    r = play.recap.get(nak)
    rows.add("second deploy: " + nak, [] if r and r["failed"] == 1 else ["it did not fail again"],
             "failed again (a failed deploy leaves no record)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--count", type=int, required=True)
    ap.add_argument("--fail", action="append", default=[], help="HOST=WORDS|WORDS...")
    ap.add_argument("--old", action="append", default=[], help="HOST=FILE it held before and keeps")
    ap.add_argument("--program", action="append", default=[], help="HOST=its program when not prog.bin")
    ap.add_argument("--script", action="append", default=[], help="HOST=LINE its script sends")
    args = ap.parse_args()
    work = args.work

    rows = Rows()
    results = read(os.path.join(work, "results")) or ""
    for line in results.splitlines():
        state, text = line.split(" ", 1)
        rows.add(text, [] if state == "ok" else [text], skipped=text if state == "skipped" else None)
    check_rows(rows, work)
    play = Play(os.path.join(work, "play.log"))
    hosts = deploy_rows(rows, args, play, work)
    forged_row(rows, play, hosts)
    racer_row(rows, work)
    again_rows(rows, args, work)
    stage_row(rows, work)
    if rows.skipped:
        print("%d passed, %d failed, %d skipped" % (rows.passed, rows.failed, rows.skipped))
    else:
        print("%d passed, %d failed" % (rows.passed, rows.failed))
    return 0 if rows.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
