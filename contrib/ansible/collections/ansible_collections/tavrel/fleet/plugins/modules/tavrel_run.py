#!/usr/bin/python3
# Runs `tavrel --run` against one controller, in a private scratch directory
# of its own, and tells Ansible what happened. The facts come from tavrel's
# report (--report), which only tavrel writes: never from its standard
# output, where anybody's datagrams to port 23 are shown too.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: tavrel_run
short_description: Download a program to a controller with tavrel --run
description:
  - Runs C(tavrel -s:ADDRESS -p:PORT --run SCRIPT --report REPORT) on the host
    that reaches the controller (a site's gateway), in a scratch directory of
    its own (mode 0700) that is removed afterwards, so that runs side by side
    never share a file.
  - The program is read once from where it was staged, checked against the
    SHA-256 checksum of its source, and written into the scratch directory;
    tavrel sends that copy. A staged file that differs from the source fails
    the task before anything is sent.
  - Without a script, the module writes one that loads the program and then
    runs it with its parameters, as F8 does. The script lies outside the
    program's directory, so no program name can overwrite it.
  - A transfer that fails stops the script there (exit code 2); the command
    that runs the program is never sent, so the controller does not run the
    program it held before. I(keep_going) runs the script to its end anyway.
  - C(changed) when a transfer reached its last ACK; C(ok) when the script ran
    without a download, or when this gateway's record says that the same
    program and script were deployed to the same controller successfully
    (I(force) deploys again); C(failed) otherwise, with tavrel's exit code, its
    meaning and tavrel's own line that told the first failure.
  - In check mode the inputs are checked (the port, the address, the tavrel
    program, the names and parameters, the script) and nothing is run;
    C(changed) says that a download would happen.
author: the tavrel project
version_added: "1.0.0"
options:
  address:
    description: The controller's IPv4 address or host name.
    type: str
    required: true
  port:
    description: The controller's UDP port, 1 to 65535.
    type: int
    default: 23
  program:
    description:
      - The program file on the host that runs tavrel (where it was staged).
      - Its name, without the directory, is the name the controller gets.
    type: path
    required: true
  checksum:
    description:
      - The SHA-256 checksum (64 hexadecimal digits) of the program's source.
      - When given, the staged program must match it, or nothing is sent.
      - The record of I(record_dir) keeps it.
    type: str
  staged:
    description:
      - Whether I(program) was staged. With C(false) (the role's check mode)
        only the program's name and I(checksum) are used, and the file is not
        read.
    type: bool
    default: true
  params:
    description: The run parameters (one word each).
    type: list
    elements: str
    default: []
  script:
    description:
      - A script file on the host that runs tavrel, run instead of
        load-and-run. Mutually exclusive with I(script_text).
    type: path
  script_text:
    description:
      - The text of a script, run instead of load-and-run (the role passes the
        script's text, so that no script file is staged). Mutually exclusive
        with I(script).
    type: str
  load_command:
    description: The load command of the default script.
    type: str
    choices: [load, loadr, loadb, upload]
    default: load
  keep_going:
    description: Run the script to its end after a failed transfer (tavrel --keep-going).
    type: bool
    default: false
  linger:
    description: Milliseconds of quiet after the script before tavrel ends.
    type: int
    default: 500
  tavrel:
    description: The tavrel program (a path, or a name looked for in C(PATH)).
    type: str
    default: tavrel
  timeout:
    description: Seconds before the run is given up and tavrel is stopped.
    type: int
    default: 300
  scratch_root:
    description: Where the scratch directory is made (default the system's temporary directory).
    type: path
  record_dir:
    description:
      - The directory of this gateway's records of successful deploys, one
        file per controller address and port. It must belong to the user that
        runs the module and be writable by nobody else; it is made (mode 0700)
        when missing.
      - A record matches when the program's checksum, its name and the script
        (with the parameters and the load command in it) are the same.
    type: path
    default: ~/.local/state/tavrel/deployed
  force:
    description: Deploy even when the record says that the same deploy succeeded before.
    type: bool
    default: false
notes:
  - The controller cannot be asked which program it holds. The record only
    says what this gateway deployed successfully; a program changed on the
    controller by other means (a console, another gateway, a replaced
    controller) is not seen, and I(force) is needed then.
  - Supports check mode.
  - tavrel's own pages tell the rest, C(man tavrel), section UNATTENDED USE.
"""

EXAMPLES = r"""
- name: Download prog.bin and run it with the parameters fast and 2
  tavrel.fleet.tavrel_run:
    address: 10.1.0.21
    port: 23
    program: /var/tmp/stage/prog.bin
    checksum: "{{ source.stat.checksum }}"
    params: [fast, "2"]

- name: Run a script of one's own (it may load several files)
  tavrel.fleet.tavrel_run:
    address: 10.1.0.41
    program: /var/tmp/stage/mixer.bin
    script_text: |
      /sendcmd date 06/05/2009
      /loadr mixer.bin
      /sendcmd runr 2

- name: Deploy again although the record says it is there
  tavrel.fleet.tavrel_run:
    address: 10.1.0.21
    program: /var/tmp/stage/prog.bin
    force: true
"""

RETURN = r"""
rc:
  description: tavrel's exit code (0 also when the record made the run needless).
  returned: when tavrel ran or the record matched
  type: int
meaning:
  description: The exit code in words.
  returned: when tavrel ran or the record matched
  type: str
  sample: a transfer failed
reason:
  description: tavrel's own line that told the first failure (empty when none was told).
  returned: when tavrel ran
  type: str
  sample: "Download of prog.bin failed: three NAKs at block 7 of 92"
report:
  description: The lines of tavrel's report, which only tavrel writes.
  returned: when tavrel ran
  type: list
  elements: str
stdout_lines:
  description: >
    What tavrel printed. Anybody's datagrams to port 23 are shown there too:
    for reading, never for decisions (the facts come from the report).
  returned: when tavrel ran
  type: list
  elements: str
stderr_lines:
  description: What tavrel wrote to its standard error (its own lines only).
  returned: when tavrel ran
  type: list
  elements: str
recorded:
  description: The record that made the run needless, or that this run wrote.
  returned: when a record matched or was written
  type: str
cmd:
  description: The command tavrel was (or would be) run with.
  returned: always
  type: list
  elements: str
ansible_facts:
  description: >
    tavrel_transfer (the last transfer: name, size, blocks, time, ok, reason,
    line), tavrel_transfers (every transfer of the run, from its report) and
    tavrel_rc.
  returned: when tavrel ran or the record matched
  type: dict
"""

import hashlib
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time

from ansible.module_utils.basic import AnsibleModule

SCRIPT_LINE_MAX = 100  # tavrel cuts a script line there
WORDS_MAX = 20  # and takes at most this many words from one line
NAME_MAX = 119
SERVER_MAX = 127

TRANSFER = re.compile(
    r"^transfer (?P<name>.+) size (?P<size>\d+) blocks (?P<blocks>-?\d+) "
    r"time (?P<time>\d+\.\d+) (?:(?P<ok>ok)|failed: (?P<reason>.*))$"
)
LOAD_LINE = re.compile(r"^/(load|loadr|loadb|upload)[ ,\t\r]", re.IGNORECASE)
HOST_LABEL = re.compile(r"^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$")


# tavrel's exit codes, for a run that left no report (its start failed).
EXIT_MEANINGS = {
    0: "every file reached its last ACK and no line failed",
    1: "start-up failure",
    2: "a transfer failed",
    3: "the controller never asked for the file",
    4: "a script could not be opened or read",
    5: "a command line in error",
    6: "the controller could not be reached",
}


class Refused(Exception):
    """An input or a state that ends the task with its message."""


def address_problem(address):
    if not address or len(address) > SERVER_MAX:
        return "the address must be 1 to %d characters" % SERVER_MAX
    parts = address.split(".")
    if all(p.isdigit() for p in parts):
        if len(parts) != 4 or any(len(p) > 3 or int(p) > 255 for p in parts):
            return "%r is not an IPv4 address (four numbers 0 to 255)" % address
        return None
    if len(address) > 253 or not all(HOST_LABEL.match(p) for p in parts):
        return "%r is neither an IPv4 address nor a host name" % address
    return None


def find_tavrel(name):
    path = name if os.sep in name else shutil.which(name)
    if path is None:
        raise Refused("the tavrel program %r is not found in PATH" % name)
    if not os.path.isfile(path):
        raise Refused("the tavrel program %s is not a file" % path)
    if not os.access(path, os.X_OK):
        raise Refused("the tavrel program %s cannot be run (no execute permission)" % path)
    return path


def one_word(word, what, limit):
    if not word or any(c.isspace() or ord(c) < 32 or c == "," for c in word):
        raise Refused("%r: %s must be one word (no blank, comma or control character)" % (word, what))
    if len(word) > limit:
        raise Refused("%r: %s may have at most %d characters" % (word, what, limit))


def default_script(name, params, load_command):
    run_line = "/sendcmd " + " ".join([name] + list(params))
    if len(run_line) > SCRIPT_LINE_MAX or len(params) + 2 > WORDS_MAX:
        raise Refused("the program name and the parameters make a script line over %d characters "
                      "or %d words" % (SCRIPT_LINE_MAX, WORDS_MAX))
    return "/%s %s\n%s\n" % (load_command, name, run_line)


def check_inputs(p):
    if not 1 <= p["port"] <= 65535:
        raise Refused("the port must be a number from 1 to 65535, not %d" % p["port"])
    problem = address_problem(p["address"])
    if problem:
        raise Refused(problem)
    if p["linger"] < 0 or p["timeout"] <= 0:
        raise Refused("linger must be 0 or more and timeout more than 0")
    if p["checksum"] is not None and not re.match(r"^[0-9a-fA-F]{64}$", p["checksum"]):
        raise Refused("checksum must be a SHA-256 checksum: 64 hexadecimal digits")
    name = os.path.basename(p["program"])
    one_word(name, "the program name", NAME_MAX)
    for word in p["params"]:
        one_word(word, "a run parameter", SCRIPT_LINE_MAX)
    if p["script"] is not None:
        try:
            with open(p["script"], "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except OSError as e:
            raise Refused("the script %s cannot be read: %s" % (p["script"], e.strerror))
    elif p["script_text"] is not None:
        text = p["script_text"]
        if not text.endswith("\n"):
            text += "\n"
    else:
        text = default_script(name, p["params"], p["load_command"])
    return find_tavrel(p["tavrel"]), name, text


def loads_a_file(script_text):
    return any(LOAD_LINE.match(line + " ") for line in script_text.splitlines())


def read_staged(path, checksum):
    """The staged program's bytes, checked against the source's checksum."""
    try:
        fd = os.open(path, os.O_RDONLY | getattr(os, "O_NOFOLLOW", 0))
    except OSError as e:
        raise Refused("the program %s cannot be read: %s" % (path, e.strerror))
    with os.fdopen(fd, "rb") as f:
        if not stat.S_ISREG(os.fstat(f.fileno()).st_mode):
            raise Refused("the program %s is not a regular file" % path)
        data = f.read()
    got = hashlib.sha256(data).hexdigest()
    if checksum is not None and got != checksum.lower():
        raise Refused("the program %s is not the one that was staged: its SHA-256 is %s, the "
                      "source's %s; nothing was sent" % (path, got, checksum.lower()))
    return data, got


# The record of successful deploys --------------------------------------------

def record_dir(path, check_mode):
    """The record directory, made private when missing (not in check mode);
    refused when others could write in it (they could make a deploy look
    done)."""
    path = os.path.expanduser(path)
    if check_mode and not os.path.lexists(path):
        return path
    try:
        os.makedirs(path, mode=0o700, exist_ok=True)
        st = os.lstat(path)
    except OSError as e:
        raise Refused("the record directory %s cannot be made: %s" % (path, e.strerror))
    if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.geteuid() or st.st_mode & 0o022:
        raise Refused("the record directory %s must be a directory of this user that nobody else "
                      "can write to" % path)
    return path


def record_path(directory, address, port):
    return os.path.join(directory, "%s_%d.json" % (address, port))


def what_is_deployed(name, checksum, script_text):
    return {
        "program": name,
        "checksum": checksum,
        "script_sha256": hashlib.sha256(script_text.encode("utf-8")).hexdigest(),
    }


def read_record(path):
    try:
        fd = os.open(path, os.O_RDONLY | getattr(os, "O_NOFOLLOW", 0))
    except OSError:
        return None
    try:
        with os.fdopen(fd, "rb") as f:
            if os.fstat(f.fileno()).st_uid != os.geteuid():
                return None
            return json.loads(f.read().decode("utf-8"))
    except (OSError, ValueError):
        return None


def write_record(path, record):
    fd, temp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".record-")
    try:
        with os.fdopen(fd, "w") as f:
            json.dump(record, f, indent=1)
            f.flush()
            os.fsync(f.fileno())
        os.rename(temp, path)
    except OSError:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def forget_record(path):
    try:
        os.unlink(path)
    except OSError:
        pass


# tavrel's report ------------------------------------------------------------

def parse_report(lines):
    transfers, reason, code, meaning = [], "", None, ""
    for line in lines:
        m = TRANSFER.match(line)
        if m:
            transfers.append({
                "name": m.group("name"),
                "size": int(m.group("size")),
                "blocks": int(m.group("blocks")),
                "time": float(m.group("time")),
                "ok": m.group("ok") is not None,
                "reason": m.group("reason") or "",
                "line": line,
            })
        elif line.startswith("failure "):
            reason = line[len("failure "):]
        elif line.startswith("exit "):
            words = line.split(" ", 2)
            if len(words) >= 2 and words[1].isdigit():
                code, meaning = int(words[1]), words[2] if len(words) > 2 else ""
    return transfers, reason, code, meaning


def tavrel_own_error(stderr_lines):
    """tavrel's reason on standard error (an option refused at the start)."""
    said = [line[len("tavrel: "):] for line in stderr_lines if line.startswith("tavrel: ")]
    return said[0] if said else ""


def run_tavrel(module, argv, cwd, timeout):
    try:
        child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, start_new_session=True)
    except OSError as e:
        raise Refused("cannot run %s: %s" % (argv[0], e.strerror))
    try:
        out, err = child.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGTERM)
        child.communicate()
        raise Refused("tavrel did not end within %d s and was stopped" % timeout)
    return child.returncode, out, err


def text_lines(data):
    text = data.decode("utf-8", "replace").replace("\r\n", "\n").replace("\r", "\n")
    return [line for line in text.split("\n") if line.strip()]


def run(module):
    p = module.params
    tavrel, name, script_text = check_inputs(p)
    address, port = p["address"], p["port"]
    argv = [tavrel, "-s:%s" % address, "-p:%d" % port, "--run", "SCRIPT", "--report", "REPORT",
            "--linger", str(p["linger"])]
    if p["keep_going"]:
        argv.append("--keep-going")
    records = record_dir(p["record_dir"], module.check_mode)
    record_file = record_path(records, address, port)
    downloads = loads_a_file(script_text)

    data = None
    checksum = p["checksum"]
    if p["staged"] and not module.check_mode:
        data, checksum = read_staged(p["program"], p["checksum"])
    elif p["staged"] and os.path.exists(p["program"]):
        checksum = read_staged(p["program"], p["checksum"])[1]

    deployed = what_is_deployed(name, checksum, script_text) if checksum else None
    if downloads and deployed and not p["force"]:
        record = read_record(record_file)
        if record and all(record.get(k) == v for k, v in deployed.items()):
            transfers = record.get("transfers", [])
            module.exit_json(
                changed=False, rc=0, cmd=argv, recorded=record_file,
                meaning="deployed before: the record says so",
                msg="%s (SHA-256 %s) was deployed to %s port %d from here on %s; force: true "
                    "deploys it again" % (name, checksum[:12], address, port, record.get("when", "?")),
                ansible_facts={"tavrel_rc": 0, "tavrel_transfers": transfers,
                               "tavrel_transfer": transfers[-1] if transfers else {}})
    if module.check_mode:
        module.exit_json(changed=downloads, cmd=argv,
                         msg=("would download %s and run the script" % name) if downloads
                         else "would run the script; it downloads nothing")

    scratch = tempfile.mkdtemp(prefix="tavrel-run-", dir=p["scratch_root"])
    try:
        # The program's directory is tavrel's working directory; the script
        # and the report are beside it, out of any program name's reach.
        files = os.path.join(scratch, "files")
        os.mkdir(files, 0o700)
        with open(os.path.join(files, name), "wb") as f:
            f.write(data)
        script_path = os.path.join(scratch, "deploy.F4")
        report_path = os.path.join(scratch, "report")
        with open(script_path, "w") as f:
            f.write(script_text)
        argv[argv.index("SCRIPT")] = script_path
        argv[argv.index("REPORT")] = report_path
        started = time.time()
        rc, out, err = run_tavrel(module, argv, files, p["timeout"])
        try:
            with open(report_path, "rb") as f:
                report = text_lines(f.read())
        except OSError:
            report = []
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    transfers, reason, reported_code, meaning = parse_report(report)
    stderr_lines = text_lines(err)
    if rc < 0:
        meaning = "stopped by signal %d" % -rc
    elif reported_code is None:
        meaning = EXIT_MEANINGS.get(rc, "unknown exit code") + "; no report"
        reason = reason or tavrel_own_error(stderr_lines)
    facts = {
        "tavrel_rc": rc,
        "tavrel_transfers": transfers,
        "tavrel_transfer": transfers[-1] if transfers else {},
    }
    result = dict(cmd=argv, rc=rc, meaning=meaning, reason=reason, report=report,
                  stdout_lines=text_lines(out), stderr_lines=stderr_lines, ansible_facts=facts)
    # Without its report the outcome is not known, whatever the code says.
    if rc != 0 or reported_code is None:
        forget_record(record_file)
        msg = "tavrel ended with code %d (%s)" % (rc, meaning)
        if reason:
            msg += ": " + reason
        if rc in (2, 3) and not p["keep_going"]:
            msg += "; the script stopped there: nothing after it was sent to the controller"
        module.fail_json(msg=msg, **result)
    changed = any(t["ok"] for t in transfers)
    if changed and deployed:
        record = dict(deployed, address=address, port=port, transfers=transfers,
                      when=time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(started)))
        try:
            write_record(record_file, record)
            result["recorded"] = record_file
        except OSError as e:
            module.warn("the record %s cannot be written: %s" % (record_file, e.strerror))
    if changed:
        last = [t for t in transfers if t["ok"]][-1]
        result["msg"] = "%s: %d bytes in %d blocks, %.3f s" % (last["name"], last["size"],
                                                             last["blocks"], last["time"])
    else:
        result["msg"] = "the script ran; no file was downloaded"
    module.exit_json(changed=changed, **result)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            address=dict(type="str", required=True),
            port=dict(type="int", default=23),
            program=dict(type="path", required=True),
            checksum=dict(type="str"),
            staged=dict(type="bool", default=True),
            params=dict(type="list", elements="str", default=[]),
            script=dict(type="path"),
            script_text=dict(type="str"),
            load_command=dict(type="str", default="load", choices=["load", "loadr", "loadb", "upload"]),
            keep_going=dict(type="bool", default=False),
            linger=dict(type="int", default=500),
            tavrel=dict(type="str", default="tavrel"),
            timeout=dict(type="int", default=300),
            scratch_root=dict(type="path"),
            record_dir=dict(type="path", default="~/.local/state/tavrel/deployed"),
            force=dict(type="bool", default=False),
        ),
        mutually_exclusive=[("script", "script_text")],
        supports_check_mode=True,
    )
    try:
        run(module)
    except Refused as e:
        module.fail_json(msg=str(e))


if __name__ == "__main__":
    main()
