"""A second local user racing the fleet test's stage directories: run as
another user than the one that runs the play (tests/ansible/fleet starts it
as nobody). It makes the stage directories the role once used, shared and
writable by all (/tmp/tavrel-deploy/HOST/, mode 0777), before the play
starts, and then, until told to stop, puts its own program in place of every
file it can reach there and in every directory the role or the module makes
in the play's temporary directory (shared by all users, as /tmp is). One line per event in its log:

  made DIR          a directory it made for the role to use
  swapped PATH      it replaced a program file: the attack worked
  closed DIR        a directory of a run it could not enter (as it should be)
"""

import argparse
import os
import sys
import time

EVIL = b"#!tavrel-sim\nnot the program you sent\n"
PREFIXES = ("tavrel-stage-", "tavrel-run-", "tavrel-deploy")


def log(out, what, path):
    out.write("%s %s\n" % (what, path))
    out.flush()


def swap(path, out):
    try:
        with open(path, "rb") as f:
            if f.read() == EVIL:
                return
        temp = path + ".racer"
        with open(temp, "wb") as f:
            f.write(EVIL)
        os.replace(temp, path)
        log(out, "swapped", path)
    except OSError:
        pass


def visit(directory, depth, out, closed):
    try:
        entries = list(os.scandir(directory))
    except PermissionError:
        if directory not in closed:
            closed.add(directory)
            log(out, "closed", directory)
        return
    except OSError:
        return
    for entry in entries:
        try:
            if entry.is_dir(follow_symlinks=False):
                if depth > 0:
                    visit(entry.path, depth - 1, out, closed)
            elif entry.is_file(follow_symlinks=False) and not entry.name.endswith(".racer"):
                swap(entry.path, out)
        except OSError:
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--stop", required=True, help="ends when this file exists")
    ap.add_argument("--tmp", required=True, help="the temporary directory of the play")
    ap.add_argument("--shared", default="/tmp/tavrel-deploy", help="the role's old stage directory")
    ap.add_argument("hosts", nargs="*")
    args = ap.parse_args()
    os.umask(0)
    with open(args.log, "a") as out:
        shared = args.shared
        for d in [shared] + [os.path.join(shared, h) for h in args.hosts]:
            try:
                os.mkdir(d, 0o777)
                log(out, "made", d)
            except OSError:
                pass
        log(out, "ready", args.tmp)
        closed = set()
        end = time.time() + 1800
        while not os.path.exists(args.stop) and time.time() < end:
            try:
                names = [e.path for e in os.scandir(args.tmp) if e.name.startswith(PREFIXES)]
            except OSError:
                names = []
            for d in [shared] + names:
                visit(d, 2, out, closed)
            time.sleep(0.002)
    return 0


if __name__ == "__main__":
    sys.exit(main())
