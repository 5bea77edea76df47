#!/usr/bin/env python3
"""Damage campaign: how every recorder family of the demo fares when its files are damaged.

For each family one file of the demo is copied with its folder and damaged in
seeded ways (cuts, inserted, zeroed, random and swapped blocks, copies of its
own data inserted or written over it, flipped bits, huge values), in the part
that holds its frames; each copy is searched, played at four times speed to its end,
seeked, stepped and converted by `zorvane-playclient --check` (tools/playclient/
ReadCheck.h) of the given build, the sanitizer build by default. Each run is
judged against the undamaged file's run:

  reported   the damage was reported (a read problem naming the file) and the
             file's group still plays
  left out   the damage was reported and the file's group is not listed
  silent     something was lost without a word: the group's listed length,
             the length read by the conversion or the last picture played
             differs from the undamaged file's, or the group is gone, and
             nothing was reported
  no effect  nothing differs and nothing was reported
  fault      the check crashed, hung, or a sanitizer spoke
  changed    the damaged file's bytes changed (nothing may write to it)

A reported run whose listed length and converted length differ by more than a
second is also counted under "disagree" (search and read must agree).

usage: scripts/damage-campaign.py [--build build-test] [--demo DIR] [--seeds N]
                                  [--jobs N] [--families a,b] [--kinds a,b] [--keep DIR]
"""

import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

# family: (folder of the demo that is searched, file in it that is damaged[,
# where its frames begin, when a head or index lies before them])
FAMILIES = {
    "264": ("2024-03-01", "R20240301-090000N_025_F.264", 4198400),
    "grec": ("grec/2024-03-05", "A-240305-100000-000000-XX00x1xx.grec"),
    "hdt": ("hdt", "Channel001/PREC240306-143000-0-P.hdt"),
    "wuv": ("wuv/2024-03-05", "R20240305-100000-0000-0.264"),
    "svr": ("svr/2024-03-01", "H20240301-093000_CH1.svr"),
    "h264": ("h264/2024-03-01", "CAM-C1-101500-000000-000y00.h264"),
    "oju": ("oju/2024-03-01", "U20240301-100000-0N1-000000000000.264"),
    "asf": ("partner/2024-03-01", "T093000000000.asf"),
    "avi": ("partner/2024-03-01", "T093000000200.avi"),
    "mp4": ("mp4/2024-03-01", "CH1_N_240301_110000-1.mp4"),
    "disk": ("disk", "recorder.img"),
}

TOLERANCE_MS = 100       # listed and converted lengths
PICTURE_TOLERANCE_MS = 1000  # the last picture played at speed
TIMEOUT_S = 900


def middle(rng, size, length=0, start=0):
    """A place in the middle part of the frames (10 % to 90 % of what lies
    behind `start`) where `length` bytes fit."""
    start = min(start, size * 9 // 10)
    low = start + (size - start) // 10
    high = max(low + 1, start + (size - start) * 9 // 10 - length)
    return rng.randrange(low, high)


# Each damage takes the file's bytes, the run's random numbers and where the
# file's frames begin.
def cut(fraction):
    return lambda data, rng, start: data[: int(len(data) * fraction)]


def cut_tail(data, rng, start):
    return data[: len(data) - rng.randrange(1, min(len(data), 65536))]


def insert(length):
    def damage(data, rng, start):
        at = middle(rng, len(data), 0, start)
        return data[:at] + rng.randbytes(length) + data[at:]
    return damage


def overwrite(length, fill=None, at=None):
    def damage(data, rng, start):
        where = at(data) if at else middle(rng, len(data), length, start)
        block = bytes(length) if fill == 0 else rng.randbytes(length)
        return data[:where] + block[: len(data) - where] + data[where + length:]
    return damage


def flip_bits(count, within=None):
    def damage(data, rng, start):
        out = bytearray(data)
        for _ in range(count):
            where = rng.randrange(0, min(len(out), within)) if within else middle(rng, len(out), 0, start)
            out[where] ^= 1 << rng.randrange(8)
        return bytes(out)
    return damage


def swap(length):
    def damage(data, rng, start):
        first = middle(rng, len(data), 2 * length, start)
        second = middle(rng, len(data), length, start)
        if abs(first - second) < length:
            second = min(len(data) - length, first + length)
        a, b = sorted((first, second))
        out = bytearray(data)
        out[a:a + length], out[b:b + length] = data[b:b + length], data[a:a + length]
        return bytes(out)
    return damage


def copy_of_own(length, later, over=False):
    """A copy of `length` bytes of the file's own frames from a later (or an
    earlier) place inserted (or written over the bytes there)."""
    def damage(data, rng, start):
        at = middle(rng, len(data), length, start)
        frames_at = min(start, at)
        source = rng.randrange(at + length, max(at + length + 1, len(data) - length)) if later else \
            rng.randrange(frames_at, max(frames_at + 1, at - length))
        block = data[source:source + length]
        return data[:at] + block + data[at + (len(block) if over else 0):]
    return damage


def random_early(length):
    """Random bytes over the frames' first fifth."""
    def damage(data, rng, start):
        frames = max(0, len(data) - start)
        at = start + rng.randrange(frames // 20, max(frames // 20 + 1, frames // 5))
        return data[:at] + rng.randbytes(length)[: len(data) - at] + data[at + length:]
    return damage


def huge_values(data, rng, start):
    out = bytearray(data)
    for _ in range(8):
        where = rng.randrange(0, max(1, min(len(out), 65536) - 4)) & ~3
        out[where:where + 4] = rng.choice((b"\xff\xff\xff\xff", b"\xff\xff\xff\x7f", b"\x00\x00\x00\x80"))
    return bytes(out)


KINDS = {
    "cut-quarter": cut(0.25),
    "cut-half": cut(0.5),
    "cut-tail": cut_tail,
    "insert-1k": insert(1024),
    "insert-32k": insert(32768),
    "zero-16k": overwrite(16384, fill=0),
    "random-1k": overwrite(1024),
    "random-tail-4k": overwrite(4096, at=lambda data: max(0, len(data) - 4096)),
    "zero-head-4k": overwrite(4096, fill=0, at=lambda data: 0),
    "flip-bits": flip_bits(8),
    "flip-header-bit": flip_bits(1, within=512),
    "swap-4k": swap(4096),
    "huge-values": huge_values,
    # Data out of its place: frames whose times jump ahead and fall back.
    "copy-later-4k": copy_of_own(4096, later=True),
    "over-later-4k": copy_of_own(4096, later=True, over=True),
    "copy-earlier-23k": copy_of_own(23 * 1024, later=False),
    "swap-16k": swap(16384),
    "random-early-8k": random_early(8192),
}


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run_check(client, family, folder, target, home):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), QT_QPA_PLATFORM="offscreen")
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    if family == "disk":
        env["ZORVANE_DISK_IMAGES"] = target
    searched = target if family == "disk" else folder
    try:
        done = subprocess.run([client, "--check", target, searched], env=env, capture_output=True,
                              text=True, errors="replace", timeout=TIMEOUT_S)
    except subprocess.TimeoutExpired:
        return {"fault": "hang"}
    found = {"problems": []}
    for line in done.stdout.splitlines():
        m = re.match(r"^([a-z_]+)=(.*)$", line)
        if not m:
            continue
        if m.group(1) == "problem":
            found["problems"].append(m.group(2))
        else:
            found[m.group(1)] = m.group(2)
    if done.returncode not in (0, 2):
        found["fault"] = f"exit {done.returncode}"
    elif re.search(r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer", done.stderr):
        found["fault"] = "sanitizer"
    return found


def number(found, key, missing=-1):
    try:
        return int(found.get(key, missing))
    except ValueError:
        return missing


def judge(base, found, changed):
    if "fault" in found:
        return "fault", found["fault"]
    if changed:
        return "changed", ""
    lengths = (
        (number(found, "listed_ms"), number(base, "listed_ms"), TOLERANCE_MS),
        (number(found, "convert_ms"), number(base, "convert_ms"), TOLERANCE_MS),
        (number(found, "last_picture_ms"), number(base, "last_picture_ms"), PICTURE_TOLERANCE_MS),
    )
    differs = any(abs(a - b) > tolerance for a, b, tolerance in lengths)
    differs = differs or found.get("convert") != base.get("convert")
    if found["problems"]:
        if number(found, "listed_ms") < 0:
            return "left out", ""
        disagree = number(found, "listed_ms") >= 0 and found.get("convert") == "end" and \
            abs(number(found, "listed_ms") - number(found, "convert_ms")) > 1000
        return "reported", "disagree" if disagree else ""
    return ("silent", "") if differs else ("no effect", "")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-test")
    parser.add_argument("--demo", help="demo folder (written by the build's demo writer when not given)")
    parser.add_argument("--seeds", type=int, default=2)
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--families", default=",".join(FAMILIES))
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--keep", help="keep the copies of runs that lost something silently or faulted here")
    args = parser.parse_args()

    client = os.path.abspath(os.path.join(args.build, "bin", "zorvane-playclient"))
    work = tempfile.mkdtemp(prefix="zv-damage-")
    demo = args.demo
    if not demo:
        demo = os.path.join(work, "demo")
        subprocess.run([os.path.join(args.build, "tools", "zorvane-demo-writer"), demo], check=True,
                       stdout=subprocess.DEVNULL)
    families = [f for f in args.families.split(",") if f]
    kinds = [k for k in args.kinds.split(",") if k]

    def prepare(family, name):
        folder, member = FAMILIES[family][:2]
        root = os.path.join(work, name)
        shutil.copytree(os.path.join(demo, folder), os.path.join(root, "rec"))
        os.makedirs(os.path.join(root, "home"))
        return os.path.join(root, "rec"), os.path.join(root, "rec", member), os.path.join(root, "home")

    def check(family, kind, seed):
        name = f"{family}-{kind}-{seed}"
        folder, target, home = prepare(family, name)
        if kind != "original":
            with open(target, "rb") as f:
                data = f.read()
            rng = random.Random(f"{family}/{kind}/{seed}")
            with open(target, "wb") as f:
                f.write(KINDS[kind](data, rng, (FAMILIES[family] + (0,))[2]))
        before = sha256(target)
        found = run_check(client, family, folder, target, home)
        changed = sha256(target) != before
        return family, kind, seed, found, changed, os.path.join(work, name)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        bases = {f: r[3] for f, r in zip(families, pool.map(lambda f: check(f, "original", 0), families))}
        for family, base in bases.items():
            if "fault" in base or base.get("convert") != "end" or base["problems"]:
                print(f"warning: the undamaged {family} file does not check clean: {base}", file=sys.stderr)
        runs = [(f, k, s) for f in families for k in kinds for s in range(args.seeds)]
        results = list(pool.map(lambda r: check(*r), runs))

    columns = ("reported", "left out", "silent", "no effect", "fault", "changed")
    table = {}
    notes = []
    for family, kind, seed, found, changed, root in results:
        verdict, note = judge(bases[family], found, changed)
        cell = table.setdefault((family, kind), dict.fromkeys(columns + ("disagree",), 0))
        cell[verdict] += 1
        if note == "disagree":
            cell["disagree"] += 1
        if verdict in ("silent", "fault", "changed"):
            notes.append(f"{family} {kind} seed {seed}: {verdict} {note} "
                         f"listed {found.get('listed_ms')} (was {bases[family].get('listed_ms')}), "
                         f"converted {found.get('convert')} {found.get('convert_ms')} "
                         f"(was {bases[family].get('convert_ms')}), last picture {found.get('last_picture_ms')} "
                         f"(was {bases[family].get('last_picture_ms')})")
            if args.keep:
                shutil.copytree(root, os.path.join(args.keep, os.path.basename(root)), dirs_exist_ok=True)

    print(f"Damage campaign: {len(results)} runs, {args.seeds} seeds per kind, build {args.build}\n")
    for family in families:
        print(f"### {family}\n")
        print("| damage | " + " | ".join(columns) + " | disagree |")
        print("|---|" + "---|" * (len(columns) + 1))
        for kind in kinds:
            cell = table[(family, kind)]
            print(f"| {kind} | " + " | ".join(str(cell[c]) for c in columns + ("disagree",)) + " |")
        print()
    totals = {c: sum(cell[c] for cell in table.values()) for c in columns + ("disagree",)}
    print("Totals: " + ", ".join(f"{c} {n}" for c, n in totals.items()))
    for note in notes:
        print("  " + note)
    shutil.rmtree(work, ignore_errors=True)
    return 1 if totals["silent"] or totals["fault"] or totals["changed"] else 0


if __name__ == "__main__":
    sys.exit(main())
