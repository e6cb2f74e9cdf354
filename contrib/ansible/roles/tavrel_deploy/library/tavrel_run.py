#!/usr/bin/python3
# Runs `tavrel --run` against one controller, in a scratch directory of its
# own, and tells Ansible what happened: changed when a file reached the
# controller, ok when the script ran and nothing was downloaded, failed with
# the reason in words otherwise. Every machine line of the run
# ("transfer NAME size N blocks M time S ok") becomes a fact.

DOCUMENTATION = r"""
module: tavrel_run
short_description: download a program to a controller with tavrel --run
description:
  - Copies the program file (and the script, when one is given) into a fresh
    scratch directory, runs C(tavrel -s:ADDRESS -p:PORT --run SCRIPT) there and
    removes the directory afterwards, so runs side by side never share files.
  - Without a script it writes one that loads the program and then runs it with
    its parameters, as F8 does.
  - Exit code 0 is C(changed) when a transfer reached its last ACK, C(ok)
    otherwise; any other code fails the task with its meaning and the failure
    line of the output.
options:
  address: {description: the controller's address, type: str, required: true}
  port: {description: the controller's UDP port, type: int, default: 23}
  program: {description: the program file on the host that runs tavrel, type: path, required: true}
  params: {description: the run parameters, type: list, elements: str, default: []}
  script: {description: a script to run instead of load-and-run, type: path}
  load_command: {description: "the load command of the default script: load, loadr, loadb or upload", type: str, default: load}
  linger: {description: milliseconds of quiet after the script before tavrel ends, type: int, default: 500}
  tavrel: {description: the tavrel program, type: str, default: tavrel}
  timeout: {description: seconds before the run is given up, type: int, default: 300}
  scratch_root: {description: where the scratch directory is made (default the system's temporary directory), type: path}
"""

RETURN = r"""
rc: {description: tavrel's exit code, type: int}
meaning: {description: the exit code in words, type: str}
stdout_lines: {description: tavrel's output, type: list}
ansible_facts:
  description: >
    tavrel_transfer (the last transfer: name, size, blocks, time, ok, reason, line),
    tavrel_transfers (every transfer of the run) and tavrel_rc.
  type: dict
"""

import os
import re
import shutil
import subprocess
import tempfile

from ansible.module_utils.basic import AnsibleModule

EXIT_MEANINGS = {
    0: "every file reached its last ACK and no line failed",
    1: "start-up failure (an option, the socket library or the link set-up)",
    2: "a transfer failed",
    3: "the controller never asked for the file",
    4: "a script could not be opened or read",
    5: "a command line in error",
    6: "the controller could not be reached",
    7: "no controller answered the search",
}

TRANSFER = re.compile(
    r"^transfer (?P<name>.+) size (?P<size>\d+) blocks (?P<blocks>-?\d+) "
    r"time (?P<time>\d+\.\d+) (?:(?P<ok>ok)|failed: (?P<reason>.*))$"
)

# Lines of tavrel's output that say why a run failed, best first, for the
# task's message.
FAILURE_LINES = [
    re.compile(r"^Download (?:of .* )?failed: "),
    re.compile(r"^The controller at .* cannot be reached "),
    re.compile(r"^The link to the controller "),
    re.compile(r"^\[CMD Error: "),
    re.compile(r"^\[Run command "),
    re.compile(r"(?i)cannot|can not|not found|failed|refused|unknown|missing"),
]

LOAD_COMMANDS = ("load", "loadr", "loadb", "upload")


def parse_transfers(lines):
    transfers = []
    for line in lines:
        m = TRANSFER.match(line)
        if not m:
            continue
        transfers.append(
            {
                "name": m.group("name"),
                "size": int(m.group("size")),
                "blocks": int(m.group("blocks")),
                "time": float(m.group("time")),
                "ok": m.group("ok") is not None,
                "reason": m.group("reason") or "",
                "line": line,
            }
        )
    return transfers


def failure_reason(lines, transfers):
    failed = [t for t in transfers if not t["ok"]]
    if failed:
        return "%s: %s" % (failed[0]["name"], failed[0]["reason"])
    for pattern in FAILURE_LINES:
        said = [line for line in lines if pattern.search(line)]
        if said:
            return said[0]
    tail = [line for line in lines if line.strip()]
    return tail[-1] if tail else "no output"


def default_script(program, params, load_command):
    name = os.path.basename(program)
    run_line = " ".join([name] + list(params))
    return "/%s %s\n/sendcmd %s\n" % (load_command, name, run_line)


def run(module):
    p = module.params
    if p["load_command"].lower() not in LOAD_COMMANDS:
        module.fail_json(msg="load_command must be one of " + ", ".join(LOAD_COMMANDS))
    if not os.path.isfile(p["program"]):
        module.fail_json(msg="program file %s not found" % p["program"])
    if p["script"] and not os.path.isfile(p["script"]):
        module.fail_json(msg="script %s not found" % p["script"])
    for word in [os.path.basename(p["program"])] + list(p["params"]):
        if not word or any(c.isspace() for c in word):
            module.fail_json(msg="%r: a program name or parameter must be one word" % word)

    argv = [
        p["tavrel"],
        "-s:%s" % p["address"],
        "-p:%d" % p["port"],
        "--run",
        "deploy.F4",
        "--linger",
        str(p["linger"]),
    ]
    if module.check_mode:
        module.exit_json(changed=True, cmd=argv, msg="would run tavrel")

    scratch = tempfile.mkdtemp(prefix="tavrel-run-", dir=p["scratch_root"])
    try:
        shutil.copyfile(p["program"], os.path.join(scratch, os.path.basename(p["program"])))
        script_path = os.path.join(scratch, "deploy.F4")
        if p["script"]:
            shutil.copyfile(p["script"], script_path)
        else:
            with open(script_path, "w") as f:
                f.write(default_script(p["program"], p["params"], p["load_command"].lower()))
        try:
            done = subprocess.run(
                argv,
                cwd=scratch,
                stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
                timeout=p["timeout"],
            )
        except FileNotFoundError:
            module.fail_json(msg="cannot run %s: not found" % p["tavrel"], cmd=argv)
        except subprocess.TimeoutExpired:
            module.fail_json(msg="tavrel did not end within %d s" % p["timeout"], cmd=argv)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    text = done.stdout.decode("utf-8", "replace")
    lines = [line.strip("\r") for line in text.replace("\r\n", "\n").split("\n")]
    transfers = parse_transfers(lines)
    rc = done.returncode
    meaning = EXIT_MEANINGS.get(rc, "unknown exit code" if rc >= 0 else "killed by signal %d" % -rc)
    facts = {
        "tavrel_rc": rc,
        "tavrel_transfers": transfers,
        "tavrel_transfer": transfers[-1] if transfers else {},
    }
    result = dict(
        cmd=argv,
        rc=rc,
        meaning=meaning,
        stdout_lines=[line for line in lines if line],
        ansible_facts=facts,
    )
    if rc != 0:
        reason = failure_reason(lines, transfers)
        module.fail_json(msg="tavrel ended with code %d (%s): %s" % (rc, meaning, reason), **result)
    changed = any(t["ok"] for t in transfers)
    if changed:
        last = transfers[-1]
        result["msg"] = "%s: %d bytes in %d blocks, %.3f s" % (
            last["name"], last["size"], last["blocks"], last["time"])
    else:
        result["msg"] = "the script ran; no file was downloaded"
    module.exit_json(changed=changed, **result)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            address=dict(type="str", required=True),
            port=dict(type="int", default=23),
            program=dict(type="path", required=True),
            params=dict(type="list", elements="str", default=[]),
            script=dict(type="path"),
            load_command=dict(type="str", default="load"),
            linger=dict(type="int", default=500),
            tavrel=dict(type="str", default="tavrel"),
            timeout=dict(type="int", default=300),
            scratch_root=dict(type="path"),
        ),
        supports_check_mode=True,
    )
    run(module)


if __name__ == "__main__":
    main()
