#!/usr/bin/env python3
"""Damage campaign: how every recorder family of the demo fares when its files are damaged.

For each family one file of the demo is copied with its folder and damaged in
seeded ways (cuts, inserted, zeroed, random and swapped blocks, near each
other or one in the middle traded with one at the end, its own later
data inserted or written over earlier data, its own earlier data inserted
(from anywhere before, or the bytes right before the place again),
random bytes early in it, flipped bits, huge values; in a
file that is mostly zeros, among the bytes it holds); each copy is searched,
played at four times speed to its end, seeked, stepped and converted by
`zorvane-playclient --check` (tools/playclient/ReadCheck.h) of the given
build, the sanitizer build by default. The check tells the pictures of the
file's channel that play at speed decoded, every picture of that channel
stepped through one by one (a step shows its picture however busy the
machine is, where play at speed passes over pictures to keep up) and every
picture the conversion's output shows, each with its time on the recording's
clock and a digest of its content. Each run is judged against the undamaged
file's run:

  reported   the damage was reported (a read problem naming the file) and the
             file's group still plays
  left out   the damage was reported and the file's group is not listed
  silent     something was lost without a word: the group's listed length,
             the length read by the conversion or the last picture played
             differs from the undamaged file's, the group is gone, or intact
             pictures are lost or mistimed (below), and nothing was reported
  no effect  nothing differs and nothing was reported
  fault      the check crashed, hung, or a sanitizer spoke
  changed    the damaged file's bytes changed (nothing may write to it)

and, besides, under these notes:

  lost       the steps or the conversion lost pictures the damage left alone:
             an intact picture (its content and time as in the undamaged run)
             is missing though the damage touched neither its bytes nor those
             of the pictures before it in its group of pictures (it is found
             in the file by the first bytes of its converted sample; a
             picture not found there, as enciphered video, is placed by its
             neighbours or its time, with a block's room for the guess)
  mistimed   play, the steps or the conversion show an intact picture's
             content at another time than its own (more than 2 ms away), or
             again
  disagree   a reported run whose file, opened alone, is more than a second
             longer or shorter than its conversion (open and read must agree;
             a group lasts as long as its longest file)
  early      a reported run of a damage that cuts nothing whose last picture
             falls short of the undamaged file's (it did not play to its end)

Pictures decoded from damaged data, or from pictures before them that were
lost, count as neither. The undamaged run is the measure: a warning says when
its steps do not show what its conversion holds. A run counted as silent,
fault, changed, lost or mistimed makes the exit status 1; --keep keeps its
copy, --runs lists every run's figures.

usage: scripts/damage-campaign.py [--build build-test] [--demo DIR] [--seeds N] [--first-seed N]
                                  [--jobs N] [--families a,b] [--kinds a,b] [--keep DIR] [--runs]

e.g.   scripts/damage-campaign.py --families 264 --kinds swap-16k,swap-4k --seeds 4 --jobs 2
"""

import argparse
import bisect
import collections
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
TIME_TOLERANCE_US = 2000  # a picture's time, played or converted (the conversion keeps whole milliseconds)
AROUND = 2048            # bytes of a picture's heads and records around its own
NEAR = 16384             # bytes a picture is looked for behind the one before, at least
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


# Each damage gives the damaged bytes and the ranges [from, to) of the intact file's bytes it touched (an
# empty range where bytes were inserted; from the cut to the end where the file was cut).

def cut(fraction):
    def damage(data, rng, places):
        at = int(len(data) * fraction)
        return data[:at], [(at, len(data))]
    return damage


def cut_tail(data, rng, places):
    at = len(data) - rng.randrange(1, min(len(data), 65536))
    return data[:at], [(at, len(data))]


def insert(length):
    def damage(data, rng, places):
        at = places.middle(rng)
        return data[:at] + rng.randbytes(length) + data[at:], [(at, at)]
    return damage


def overwrite(length, fill=None, at=None):
    def damage(data, rng, places):
        where = at(data) if at else places.middle(rng, length)
        block = bytes(length) if fill == 0 else rng.randbytes(length)
        return data[:where] + block[: len(data) - where] + data[where + length:], [(where, where + length)]
    return damage


def flip_bits(count, within=None):
    def damage(data, rng, places):
        out = bytearray(data)
        touched = []
        for _ in range(count):
            where = rng.randrange(0, min(len(out), within)) if within else places.middle(rng)
            out[where] ^= 1 << rng.randrange(8)
            touched.append((where, where + 1))
        return bytes(out), touched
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
        # Blocks nearer each other than their length hold between them less than either holds: those bytes
        # stand among moved pictures of times around their own, and a reader in file order keeps them or the
        # moved ones, not both.
        return bytes(out), [(a, a + length), (b, b + length)] if b - a >= 2 * length else [(a, b + length)]
    return damage


def swap_far(length):
    """A block in the file's middle traded with one at its end (its last bytes, or up to a block before)."""
    def damage(data, rng, places):
        a = places.middle(rng, 2 * length)
        b = max(a + length, len(data) - length - rng.randrange(0, length))
        out = bytearray(data)
        out[a:a + length], out[b:b + length] = data[b:b + length], data[a:a + length]
        return bytes(out), [(a, a + length), (b, b + length)]
    return damage


def nearby_copy(length):
    """The `length` bytes right before a place in the file's middle inserted again there: the last moments
    before it repeated, as a write that was retried leaves them."""
    def damage(data, rng, places):
        at = max(length, places.middle(rng))
        return data[:at] + data[at - length:at] + data[at:], [(at, at)]
    return damage


def later_copy(length, replace):
    """`length` bytes of the file's own later data inserted at (or, with `replace`, written over) a place
    in its middle: data out of its place, as a bad copy or a remapped sector leaves it."""
    def damage(data, rng, places):
        at = places.middle(rng, 2 * length)
        source = places.after(rng, at, length)
        # In a file shorter than the block and its room the copy is shorter;
        # it writes over as many bytes as it holds, so the file keeps its length.
        block = data[source:source + length]
        end = at + (len(block) if replace else 0)
        return data[:at] + block + data[end:], [(at, end)]
    return damage


def earlier_copy(length):
    """`length` bytes of the file's own earlier data inserted at a place in its middle: pictures repeated."""
    def damage(data, rng, places):
        at = places.middle(rng, length)
        source = places.before(rng, at, length)
        return data[:at] + data[source:source + length] + data[at:], [(at, at)]
    return damage


def random_early(length):
    """`length` random bytes written over a place early in the file."""
    def damage(data, rng, places):
        at = places.early(rng)
        return data[:at] + rng.randbytes(length)[: len(data) - at] + data[at + length:], [(at, at + length)]
    return damage


def huge_values(data, rng, places):
    out = bytearray(data)
    touched = []
    for _ in range(8):
        where = rng.randrange(0, max(1, min(len(out), 65536) - 4)) & ~3
        out[where:where + 4] = rng.choice((b"\xff\xff\xff\xff", b"\xff\xff\xff\x7f", b"\x00\x00\x00\x80"))
        touched.append((where, where + 4))
    return bytes(out), touched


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
    "swap-far-16k": swap_far(16384),
    "copy-nearby-32k": nearby_copy(32768),
    "copy-later-4k": later_copy(4096, replace=False),
    "overwrite-later-16k": later_copy(16384, replace=True),
    "copy-earlier-23k": earlier_copy(23 * 1024),
    "random-early-8k": random_early(8192),
    "huge-values": huge_values,
}


class Pictures:
    """The pictures of the intact file's run, played and converted, and which of them a damage leaves
    alone. A converted picture is found in the file by the first bytes of its first unit, searched in file
    order (pictures may repeat); one not found there (enciphered video) lies where the pictures found around
    it place it, or, where none is found, where its time falls among the bytes the file holds. A picture is
    spared when the damage touches no byte within AROUND of its own bytes nor of a picture before it in its
    group of pictures, from which it is decoded."""

    def __init__(self, data, base, sparse):
        held = Places(data, sparse).held or range(0, len(data), BLOCK)
        self.stepped = base.get("stepped", [])
        self.converted = [(pts, digest) for pts, digest, *_ in base.get("converted", [])]
        converted = base.get("converted", [])
        self.times = [c[0] for c in converted]
        self.keys = [c[2] for c in converted]
        # Each picture behind the one before, not much further on than the pictures before lay apart: a
        # picture whose first bytes a packet's head cuts is not taken for a repeat of it far on.
        found = []
        at = None
        gaps = collections.deque([NEAR // 8], maxlen=25)
        for _, _, _, size, snippet in converted:
            end = len(data) if at is None else at + 8 * max(gaps)
            where = data.find(snippet, at or 0, end) if snippet else -1
            found.append(where if where >= 0 else None)
            if where >= 0:
                if at is not None:
                    gaps.append(where - at)
                at = where + len(snippet)
        located = [i for i, where in enumerate(found) if where is not None]
        self.ranges = []
        for i, (where, size) in enumerate(zip(found, (c[3] for c in converted))):
            if where is None:
                before = max((j for j in located if j < i), default=None)
                after = min((j for j in located if j > i), default=None)
                if before is not None and after is not None:
                    where = found[before] + (i - before) * (found[after] - found[before]) // (after - before)
                else:
                    share = (self.times[i] - self.times[0]) / max(1, self.times[-1] - self.times[0])
                    where = held[min(len(held) - 1, int(share * len(held)))]
                size += BLOCK  # a guess: room for its error
            self.ranges.append((where - AROUND, where + size + AROUND))

    def spared(self, touched):
        """The times of the converted pictures a damage that touched these ranges left alone, sorted."""
        spared = []
        hit = False
        for pts, key, (begin, end) in zip(self.times, self.keys, self.ranges):
            hit = (hit and not key) or any(a < end and begin <= b for a, b in touched)
            if not hit:
                spared.append(pts)
        return spared


def compare(base, run, spared, tolerance):
    """How the pictures of a run stand against the intact file's (`base`, (time, digest) each): how many of
    the spared ones it lost (not there with their content at their time) and how many it shows at a spared
    time with the content of an intact picture of another time, or again. Times match within `tolerance`
    microseconds. A picture shown at a time the damage did not spare counts as neither: decoded from
    damaged data, or from a picture before it that was lost, it may look like any picture."""
    def is_spared(pts):
        i = bisect.bisect_left(spared, pts - tolerance)
        return i < len(spared) and spared[i] <= pts + tolerance

    times = {}
    for pts, digest in base:
        times.setdefault(digest, []).append(pts)
    kept = set()
    mistimed = 0
    for pts, digest in run:
        if digest not in times:
            continue
        nearest = min(times[digest], key=lambda t: abs(t - pts))
        if abs(nearest - pts) <= tolerance and (nearest, digest) not in kept:
            kept.add((nearest, digest))
        elif is_spared(pts):
            mistimed += 1
    lost = sum(1 for pts, digest in base if (pts, digest) not in kept and is_spared(pts))
    return lost, mistimed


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
    found = {"problems": [], "played": [], "stepped": [], "converted": []}
    for line in done.stdout.splitlines():
        m = re.match(r"^([a-z_]+)=(.*)$", line)
        if not m:
            continue
        key, value = m.groups()
        if key == "problem":
            found["problems"].append(value)
        elif key in ("played", "stepped"):
            pts, digest = value.split()
            found[key].append((int(pts), digest))
        elif key == "converted":
            pts, digest, key_frame, size, *snippet = value.split()
            found["converted"].append((int(pts), digest, key_frame == "key", int(size),
                                       bytes.fromhex(snippet[0]) if snippet else b""))
        else:
            found[key] = value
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


def judge(base, found, changed, cuts, pictures, touched):
    """The run's verdict, its notes (a list) and what its pictures tell (a text)."""
    if "fault" in found:
        return "fault", [found["fault"]], ""
    if changed:
        return "changed", [], ""
    lengths = (
        (number(found, "listed_ms"), number(base, "listed_ms"), TOLERANCE_MS),
        (number(found, "convert_ms"), number(base, "convert_ms"), TOLERANCE_MS),
        (number(found, "last_picture_ms"), number(base, "last_picture_ms"), PICTURE_TOLERANCE_MS),
    )
    differs = any(abs(a - b) > tolerance for a, b, tolerance in lengths)
    differs = differs or found.get("convert") != base.get("convert")
    listed = number(found, "listed_ms") >= 0
    notes = []
    told = ""
    if listed:
        spared = pictures.spared(touched)
        # Play at speed may pass over pictures to keep up: the steps tell what it loses, both what it
        # shows at other times.
        lost_played, mistimed_stepped = compare(pictures.stepped, found["stepped"], spared, TIME_TOLERANCE_US)
        mistimed_played = max(mistimed_stepped,
                              compare(pictures.stepped, found["played"], spared, TIME_TOLERANCE_US)[1])
        lost_converted, mistimed_converted = compare(pictures.converted, [c[:2] for c in found["converted"]],
                                                     spared, TIME_TOLERANCE_US)
        if lost_played or lost_converted:
            notes.append("lost")
        if mistimed_played or mistimed_converted:
            notes.append("mistimed")
        told = (f"played {len(found['stepped'])} of {len(pictures.stepped)} pictures, lost {lost_played} of the "
                f"{len(spared)} spared, mistimed {mistimed_played}; converted {len(found['converted'])} of "
                f"{len(pictures.converted)}, lost {lost_converted}, mistimed {mistimed_converted}")
    if found["problems"]:
        if not listed:
            return "left out", notes, told
        if found.get("convert") == "end" and abs(number(found, "file_ms") - number(found, "convert_ms")) > 1000:
            notes.append("disagree")
        # Where play ended on the recording's clock, whatever its first picture.
        if not cuts and number(found, "last_picture_at_ms") < number(base, "last_picture_at_ms") - PICTURE_TOLERANCE_MS:
            notes.append("early")
        return "reported", notes, told
    return ("silent" if differs or notes else "no effect"), notes, told


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-test")
    parser.add_argument("--demo", help="demo folder (written by the build's demo writer when not given)")
    parser.add_argument("--seeds", type=int, default=2)
    parser.add_argument("--first-seed", type=int, default=0, help="the first seed (new seeds give new places)")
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
        touched = []
        if kind != "original":
            with open(target, "rb") as f:
                data = f.read()
            rng = random.Random(f"{family}/{kind}/{seed}")
            damaged, touched = KINDS[kind](data, rng, Places(data, family in SPARSE))
            with open(target, "wb") as f:
                f.write(damaged)
        before = sha256(target)
        found = run_check(client, family, folder, target, home)
        changed = sha256(target) != before
        return family, kind, seed, found, changed, touched, os.path.join(work, name)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        bases = {f: r[3] for f, r in zip(families, pool.map(lambda f: check(f, "original", 0), families))}
        pictures = {}
        for family, base in bases.items():
            if "fault" in base or base.get("convert") != "end" or base["problems"]:
                shown = {k: v for k, v in base.items() if k not in ("played", "stepped", "converted")}
                print(f"warning: the undamaged {family} file does not check clean: {shown}", file=sys.stderr)
            with open(os.path.join(demo, *FAMILIES[family]), "rb") as f:
                data = f.read()
            pictures[family] = Pictures(data, base, family in SPARSE)
            # The intact run is the measure: its play shows every picture its conversion holds, at its time.
            lost, mistimed = compare(pictures[family].converted, base["stepped"], pictures[family].times,
                                     TIME_TOLERANCE_US)
            unshown = lost - compare([(t, "") for t, _ in pictures[family].converted],
                                     [(t, "") for t, _ in base["stepped"]], pictures[family].times,
                                     TIME_TOLERANCE_US)[0]
            if lost or mistimed or len(base["stepped"]) != len(pictures[family].converted):
                print(f"warning: the undamaged {family} file plays {len(base['stepped'])} pictures and converts "
                      f"{len(pictures[family].converted)}: {lost} of these not played ({unshown} of them played "
                      f"at their time with other content), {mistimed} played at other times", file=sys.stderr)
        runs = [(f, k, s) for f in families for k in kinds
                for s in range(args.first_seed, args.first_seed + args.seeds)]
        results = list(pool.map(lambda r: check(*r), runs))

    columns = ("reported", "left out", "silent", "no effect", "fault", "changed")
    notes_columns = ("lost", "mistimed", "disagree", "early")
    table = {}
    notes = []
    for family, kind, seed, found, changed, touched, root in results:
        verdict, run_notes, told = judge(bases[family], found, changed, kind.startswith("cut"), pictures[family],
                                         touched)
        cell = table.setdefault((family, kind), dict.fromkeys(columns + notes_columns, 0))
        cell[verdict] += 1
        for note in run_notes:
            if note in notes_columns:
                cell[note] += 1
        if verdict in ("silent", "fault", "changed") or run_notes or args.runs:
            notes.append(f"{family} {kind} seed {seed}: {verdict} {' '.join(run_notes)}; "
                         f"listed {found.get('listed_ms')} (was {bases[family].get('listed_ms')}), "
                         f"converted {found.get('convert')} {found.get('convert_ms')} "
                         f"(was {bases[family].get('convert_ms')}; held {found.get('convert_held_ms')}, "
                         f"{found.get('convert_reason', 'no reason given')}), last picture "
                         f"{found.get('last_picture_ms')} (was {bases[family].get('last_picture_ms')}), ending at "
                         f"{found.get('last_picture_at_ms')} (was {bases[family].get('last_picture_at_ms')}); {told}")
            if (verdict in ("silent", "fault", "changed") or {"lost", "mistimed"} & set(run_notes)) and args.keep:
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
    return 1 if any(totals[c] for c in ("silent", "fault", "changed", "lost", "mistimed")) else 0


if __name__ == "__main__":
    sys.exit(main())
