#!/usr/bin/env python3
"""Damage campaign: how every recorder family of the demo fares when its files are damaged.

For each family one file of the demo is copied with its folder and damaged in
seeded ways (cuts, inserted, zeroed, random and swapped blocks, its own later
data inserted or written over earlier data, its own earlier data inserted,
random bytes early in it, flipped bits, huge values; in a
file that is mostly zeros, among the bytes it holds); each copy is searched,
played at four times speed to its end, seeked, stepped and converted by
`zorvane-playclient --check` (tools/playclient/ReadCheck.h) of the given
build, the sanitizer build by default. Each run is judged against the
undamaged file's run:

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
second is also counted under "disagree" (search and read must agree), and one
that plays to the undamaged file's last picture but loses a larger share of
its pictures than three times the share of the file's bytes the damage touched
(and more than 10 %) under "short" (play passed over intact pictures, as when
data out of its place makes it jump ahead). A reported run of a damage that
cuts nothing whose last picture falls short of the undamaged file's is
counted under "early" (it did not play to its real end).

usage: scripts/damage-campaign.py [--build build-test] [--demo DIR] [--seeds N]
                                  [--jobs N] [--families a,b] [--kinds a,b] [--keep DIR] [--runs]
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

# family: (folder of the demo that is searched, file in it that is damaged)
FAMILIES = {
    "264": ("2024-03-01", "R20240301-090000N_025_F.264"),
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

# Families whose file is mostly zeros (a Wuv file's padded front area, a
# sparse disk image's empty units, a .264 file's index area): damage in their
# middle goes among the bytes they hold, else it would rarely meet a frame.
SPARSE = {"wuv", "disk", "264"}
BLOCK = 4096

TOLERANCE_MS = 100       # listed and converted lengths
PICTURE_TOLERANCE_MS = 1000  # the last picture played at speed
SHORT_FLOOR = 0.1        # of the pictures lost by a run that plays to its end, at least
SHORT_FACTOR = 3         # times the share of the bytes the damage touched
TIMEOUT_S = 900


class Places:
    """Where damage goes in a file: `middle` gives a place in its middle part (10 % to 90 %) where `length`
    bytes fit; in a sparse file, in the middle of the bytes it holds (its blocks that are not all zeros)."""

    def __init__(self, data, sparse):
        self.size = len(data)
        zeros = bytes(BLOCK)
        self.held = [at for at in range(0, len(data), BLOCK) if data[at:at + BLOCK] != zeros[:len(data) - at]] \
            if sparse else None

    def middle(self, rng, length=0):
        if not self.held:
            low = self.size // 10
            high = max(low + 1, self.size * 9 // 10 - length)
            return rng.randrange(low, high)
        held = len(self.held) * BLOCK
        low = held // 10
        at = rng.randrange(low, max(low + 1, held * 9 // 10 - length))
        return min(self.held[at // BLOCK] + at % BLOCK, max(0, self.size - length))

    def early(self, rng):
        """A place in the first fifth of the file (from 5 %), or of the bytes it holds."""
        if not self.held:
            return rng.randrange(self.size // 20, max(self.size // 20 + 1, self.size // 5))
        held = len(self.held) * BLOCK
        at = rng.randrange(held // 20, max(held // 20 + 1, held // 5))
        return self.held[at // BLOCK] + at % BLOCK

    def before(self, rng, at, length):
        """A place before `at` - `length` where `length` bytes fit; in a sparse file among the bytes it holds."""
        high = max(0, at - length)
        earlier = [block for block in self.held or [] if block <= high]
        return rng.choice(earlier) if earlier else rng.randrange(0, high + 1)

    def after(self, rng, at, length):
        """A place behind `at` + `length` where `length` bytes fit; in a sparse file among the bytes it holds."""
        low, high = at + length, max(at + length, self.size - length)
        later = [block for block in self.held or [] if low <= block <= high]
        return rng.choice(later) if later else rng.randrange(low, high + 1)


def cut(fraction):
    return lambda data, rng, places: data[: int(len(data) * fraction)]


def cut_tail(data, rng, places):
    return data[: len(data) - rng.randrange(1, min(len(data), 65536))]


def insert(length):
    def damage(data, rng, places):
        at = places.middle(rng)
        return data[:at] + rng.randbytes(length) + data[at:]
    return damage


def overwrite(length, fill=None, at=None):
    def damage(data, rng, places):
        where = at(data) if at else places.middle(rng, length)
        block = bytes(length) if fill == 0 else rng.randbytes(length)
        return data[:where] + block[: len(data) - where] + data[where + length:]
    return damage


def flip_bits(count, within=None):
    def damage(data, rng, places):
        out = bytearray(data)
        for _ in range(count):
            where = rng.randrange(0, min(len(out), within)) if within else places.middle(rng)
            out[where] ^= 1 << rng.randrange(8)
        return bytes(out)
    return damage


def swap_blocks(length):
    def damage(data, rng, places):
        first = places.middle(rng, 2 * length)
        second = places.middle(rng, length)
        if abs(first - second) < length:
            second = min(len(data) - length, first + length)
        a, b = sorted((first, second))
        out = bytearray(data)
        out[a:a + length], out[b:b + length] = data[b:b + length], data[a:a + length]
        return bytes(out)
    return damage


def later_copy(length, replace):
    """`length` bytes of the file's own later data inserted at (or, with `replace`, written over) a place
    in its middle: data out of its place, as a bad copy or a remapped sector leaves it."""
    def damage(data, rng, places):
        at = places.middle(rng, 2 * length)
        source = places.after(rng, at, length)
        return data[:at] + data[source:source + length] + data[at + (length if replace else 0):]
    return damage


def earlier_copy(length):
    """`length` bytes of the file's own earlier data inserted at a place in its middle: pictures repeated."""
    def damage(data, rng, places):
        at = places.middle(rng, length)
        source = places.before(rng, at, length)
        return data[:at] + data[source:source + length] + data[at:]
    return damage


def random_early(length):
    """`length` random bytes written over a place early in the file."""
    def damage(data, rng, places):
        at = places.early(rng)
        return data[:at] + rng.randbytes(length)[: len(data) - at] + data[at + length:]
    return damage


def huge_values(data, rng, places):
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
    "swap-4k": swap_blocks(4096),
    "swap-16k": swap_blocks(16384),
    "copy-later-4k": later_copy(4096, replace=False),
    "overwrite-later-16k": later_copy(16384, replace=True),
    "copy-earlier-23k": earlier_copy(23 * 1024),
    "random-early-8k": random_early(8192),
    "huge-values": huge_values,
}


def touched_share(whole, damaged):
    """The share of the file's bytes a damage changed, moved or added."""
    if len(whole) != len(damaged):
        return abs(len(whole) - len(damaged)) / max(1, len(whole))
    return sum(a != b for a, b in zip(whole, damaged)) / max(1, len(whole))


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


def judge(base, found, changed, cuts):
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
        to_end = abs(number(found, "last_picture_ms") - number(base, "last_picture_ms")) <= PICTURE_TOLERANCE_MS
        # Where play ended on the recording's clock, whatever its first picture.
        if not cuts and number(found, "last_picture_at_ms") < number(base, "last_picture_at_ms") - PICTURE_TOLERANCE_MS:
            return "reported", "early"
        lost = 1 - number(found, "pictures", 0) / max(1, number(base, "pictures", 0))
        short = to_end and lost > max(SHORT_FLOOR, SHORT_FACTOR * found["touched"])
        return "reported", "disagree" if disagree else "short" if short else ""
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
    parser.add_argument("--runs", action="store_true",
                        help="also list every run's figures against the undamaged file's")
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
        folder, member = FAMILIES[family]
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
            damaged = KINDS[kind](data, rng, Places(data, family in SPARSE))
            with open(target, "wb") as f:
                f.write(damaged)
        before = sha256(target)
        found = run_check(client, family, folder, target, home)
        found["touched"] = touched_share(data, damaged) if kind != "original" else 0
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
    notes_columns = ("disagree", "short", "early")
    table = {}
    notes = []
    for family, kind, seed, found, changed, root in results:
        verdict, note = judge(bases[family], found, changed, kind.startswith("cut"))
        cell = table.setdefault((family, kind), dict.fromkeys(columns + notes_columns, 0))
        cell[verdict] += 1
        if note in notes_columns:
            cell[note] += 1
        if verdict in ("silent", "fault", "changed") or note in ("short", "early") or args.runs:
            notes.append(f"{family} {kind} seed {seed}: {verdict} {note} "
                         f"listed {found.get('listed_ms')} (was {bases[family].get('listed_ms')}), "
                         f"converted {found.get('convert')} {found.get('convert_ms')} "
                         f"(was {bases[family].get('convert_ms')}), last picture {found.get('last_picture_ms')} "
                         f"(was {bases[family].get('last_picture_ms')}), ending at {found.get('last_picture_at_ms')} "
                         f"(was {bases[family].get('last_picture_at_ms')}), pictures {found.get('pictures')} "
                         f"(was {bases[family].get('pictures')})")
            if verdict in ("silent", "fault", "changed") and args.keep:
                shutil.copytree(root, os.path.join(args.keep, os.path.basename(root)), dirs_exist_ok=True)

    print(f"Damage campaign: {len(results)} runs, {args.seeds} seeds per kind, build {args.build}\n")
    for family in families:
        print(f"### {family}\n")
        print("| damage | " + " | ".join(columns + notes_columns) + " |")
        print("|---|" + "---|" * (len(columns) + len(notes_columns)))
        for kind in kinds:
            cell = table[(family, kind)]
            print(f"| {kind} | " + " | ".join(str(cell[c]) for c in columns + notes_columns) + " |")
        print()
    totals = {c: sum(cell[c] for cell in table.values()) for c in columns + notes_columns}
    print("Totals: " + ", ".join(f"{c} {n}" for c, n in totals.items()))
    for note in notes:
        print("  " + note)
    shutil.rmtree(work, ignore_errors=True)
    return 1 if totals["silent"] or totals["fault"] or totals["changed"] else 0


if __name__ == "__main__":
    sys.exit(main())
