"""Checks the fleet test's outcome from ansible-playbook's output and the
simulators' directories, one case per controller: the expected failures
failed with their reasons, every other controller saved the program byte for
byte and ran it with its parameters, and the playbook's report of the facts
tavrel left holds the machine line of that transfer. Prints "N passed, M
failed"."""

import argparse
import json
import os
import re
import sys

FATAL = re.compile(r"^fatal: \[(?P<host>[^\]\s]+)(?: -> [^\]]+)?\]: FAILED! => (?P<result>\{.*\})$")
REPORT = re.compile(r'^ok: \[(?P<host>[^\]\s]+)\] => \{$')
MSG = re.compile(r'^\s+"msg": (?P<text>".*")$')
RECAP = re.compile(r"^(?P<host>\S+)\s+: ok=\d+\s+changed=(?P<changed>\d+)\s+unreachable=(?P<unreachable>\d+)"
                   r"\s+failed=(?P<failed>\d+)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--sims", required=True)
    ap.add_argument("--program", required=True)
    ap.add_argument("--count", type=int, required=True)
    ap.add_argument("--fail", action="append", default=[], help="HOST=WORDS|WORDS...")
    ap.add_argument("--script", action="append", default=[], help="HOST=LINE its script sends")
    args = ap.parse_args()

    expected_failures = {}
    for item in args.fail:
        host, words = item.split("=", 1)
        expected_failures[host] = words.split("|")
    scripted = dict(item.split("=", 1) for item in args.script)

    fatal, recap, report = {}, {}, {}
    reporting = None
    with open(args.log, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = MSG.match(line)
            if m and reporting:
                report[reporting] = json.loads(m.group("text"))
            m = REPORT.match(line)
            reporting = m.group("host") if m else None
            m = FATAL.match(line)
            if m:
                fatal[m.group("host")] = json.loads(m.group("result"))
            m = RECAP.match(line)
            if m:
                recap[m.group("host")] = m
    with open(args.program, "rb") as f:
        program = f.read()
    name = os.path.basename(args.program)

    passed = failed = 0
    hosts = ["ctl%02d" % i for i in range(1, args.count + 1)]
    unknown = sorted(h for h in set(fatal) | set(recap) if h.startswith("ctl") and h not in hosts)
    for host in hosts + unknown:
        problems = []
        r = recap.get(host)
        saved = os.path.join(args.sims, host, name)
        if r is None:
            problems.append("not in the play recap")
        elif host in expected_failures:
            if r.group("failed") != "1":
                problems.append("failed=%s in the recap, expected 1" % r.group("failed"))
            msg = fatal.get(host, {}).get("msg", "")
            for words in expected_failures[host]:
                if words not in msg:
                    problems.append("the failure %r does not say %r" % (msg, words))
            if os.path.exists(saved):
                problems.append("the simulator saved a file")
        else:
            if r.group("failed") != "0" or r.group("unreachable") != "0" or host in fatal:
                problems.append("failed: %s" % fatal.get(host, {}).get("msg", "see the log"))
            if not os.path.exists(saved):
                problems.append("the simulator saved no %s" % name)
            else:
                with open(saved, "rb") as f:
                    if f.read() != program:
                        problems.append("the saved %s differs from the program" % name)
            run_line = scripted.get(host, "%s fast 2" % name)
            with open(os.path.join(args.sims, host + ".log"), errors="replace") as f:
                if ("run " + run_line + "\n") not in f.read():
                    problems.append("the simulator did not run %r" % run_line)
            line = report.get(host, "")
            if not re.fullmatch(r"transfer %s size %d blocks \d+ time \d+\.\d{3} ok" % (re.escape(name), len(program)),
                                line):
                problems.append("the facts' machine line is %r" % line)
        if host in unknown:
            problems.append("not a controller of the inventory")
        if problems:
            failed += 1
            print("FAIL %s: %s" % (host, "; ".join(problems)))
        else:
            passed += 1
            what = ("failed as expected: " + fatal[host]["msg"]) if host in expected_failures else "deployed"
            print("ok   %s %s" % (host, what))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
