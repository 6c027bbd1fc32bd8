#!/usr/bin/env python3
"""Compares `fonivar-cli dump FILE` with `midicsv FILE` for each FILE given.

Checked per file: header (format, tracks, division), loaded ok with exit
status 0, the multiset of channel messages per tick, the multiset of texts per
tick, the tempo table (ticks, microseconds and seconds) and maxtick.

Usage: cross_check_midicsv.py FONIVAR_CLI FILE...
Prints one line per file and a final "N passed, M failed"; exits 1 on any
failure.
"""

import collections
import concurrent.futures
import os
import re
import subprocess
import sys

# Texts are stored in 80-byte holders: compare the first 79 bytes only.
TEXT_PREFIX = 79
DEFAULT_TEMPO = 500000
TIMEOUT_S = 30
# Seconds are kept as float: allow the dump's 6 decimals plus one float
# rounding (2^-23 relative) per tempo entry summed so far.
SECONDS_ABS_TOLERANCE = 1e-5
FLOAT_EPSILON = 2.0 ** -23
MAX_DIFFS_SHOWN = 6

# Text meta types 0x01..0x07 as midicsv names them; 0x08..0x0F come out as
# Unknown_meta_event with the type number.
MIDICSV_TEXT_TYPES = {
    "Text_t", "Copyright_t", "Title_t", "Instrument_name_t", "Lyric_t",
    "Marker_t", "Cue_point_t",
}
# Payload length of the fixed-size metas midicsv prints without a length.
MIDICSV_FIXED_PAYLOAD = {
    "Sequence_number": 2, "MIDI_port": 1, "Channel_prefix": 1, "Tempo": 3,
    "SMPTE_offset": 5, "Time_signature": 4, "Key_signature": 2,
}
MIDICSV_LENGTH_FIRST = {"Sequencer_specific", "System_exclusive",
                        "System_exclusive_packet"}


class Mismatch(Exception):
    pass


def decode_midicsv_string(field):
    """midicsv quotes strings: "" is a quote, \\\\ a backslash, \\ooo octal."""
    if len(field) < 2 or field[0] != '"' or field[-1] != '"':
        raise Mismatch("midicsv: unquoted string field %r" % field[:40])
    s = field[1:-1]
    out = bytearray()
    i = 0
    while i < len(s):
        c = s[i]
        if c == '"' and i + 1 < len(s) and s[i + 1] == '"':
            out.append(0x22)
            i += 2
        elif c == "\\" and i + 1 < len(s) and s[i + 1] == "\\":
            out.append(0x5C)
            i += 2
        elif c == "\\" and re.match(r"[0-7]{3}", s[i + 1:i + 4]):
            out.append(int(s[i + 1:i + 4], 8) & 0xFF)
            i += 4
        else:
            out.append(ord(c))
            i += 1
    return bytes(out)


def decode_dump_string(field):
    """The dump quotes texts and escapes bytes as \\xNN."""
    if len(field) < 2 or field[0] != '"' or field[-1] != '"':
        raise Mismatch("dump: unquoted text %r" % field[:40])
    s = field[1:-1]
    out = bytearray()
    i = 0
    while i < len(s):
        if s[i] == "\\":
            hexpart = s[i + 2:i + 4]
            if s[i + 1:i + 2] != "x" or not re.fullmatch(r"[0-9a-fA-F]{2}", hexpart):
                raise Mismatch("dump: bad escape in text %r" % field[:40])
            out.append(int(hexpart, 16))
            i += 4
        else:
            out.append(ord(s[i]))
            i += 1
    return bytes(out)


def text_key(raw):
    """The loader cuts a text at its first NUL and may keep 79 bytes."""
    nul = raw.find(b"\x00")
    if nul >= 0:
        raw = raw[:nul]
    return raw[:TEXT_PREFIX]


def ints(fields):
    return [int(f) for f in fields]


def parse_midicsv(data):
    """Returns the expected view of the file from midicsv's CSV."""
    header = None
    channel = collections.Counter()
    order = collections.defaultdict(list)  # (tick, channel) -> messages in file order
    texts = collections.Counter()
    tempos = []  # (tick, microseconds) in file order
    maxtick = 0
    payload_seen = {}  # track -> a meta/sysex payload byte was read
    for line in data.decode("latin-1").splitlines():
        if not line.strip() or line.lstrip()[0] in "#;":
            continue
        parts = line.split(", ", 3)
        if len(parts) < 3:
            raise Mismatch("midicsv: unreadable line %r" % line[:60])
        track, tick, kind = int(parts[0]), int(parts[1]), parts[2].strip()
        rest = parts[3] if len(parts) > 3 else ""
        args = rest.split(", ")
        if kind == "Header":
            header = tuple(ints(args))
        elif kind == "End_track":
            maxtick = max(maxtick, tick)
        elif kind == "Note_on_c":
            ch, note, vel = ints(args)
            channel[(tick, 0x90 | ch, note, vel)] += 1
            order[(tick, ch)].append((tick, 0x90 | ch, note, vel)[1:])
        elif kind == "Note_off_c":
            ch, note, vel = ints(args)
            channel[(tick, 0x80 | ch, note, vel)] += 1
            order[(tick, ch)].append((tick, 0x80 | ch, note, vel)[1:])
        elif kind == "Poly_aftertouch_c":
            ch, note, val = ints(args)
            channel[(tick, 0xA0 | ch, note, val)] += 1
            order[(tick, ch)].append((tick, 0xA0 | ch, note, val)[1:])
        elif kind == "Control_c":
            ch, num, val = ints(args)
            channel[(tick, 0xB0 | ch, num, val)] += 1
            order[(tick, ch)].append((tick, 0xB0 | ch, num, val)[1:])
        elif kind == "Program_c":
            ch, prog = ints(args)
            channel[(tick, 0xC0 | ch, prog, 0)] += 1
            order[(tick, ch)].append((tick, 0xC0 | ch, prog, 0)[1:])
        elif kind == "Channel_aftertouch_c":
            ch, val = ints(args)
            channel[(tick, 0xD0 | ch, val, 0)] += 1
            order[(tick, ch)].append((tick, 0xD0 | ch, val, 0)[1:])
        elif kind == "Pitch_bend_c":
            ch, val = ints(args)
            channel[(tick, 0xE0 | ch, val & 0x7F, (val >> 7) & 0x7F)] += 1
            order[(tick, ch)].append((tick, 0xE0 | ch, val & 0x7F, (val >> 7) & 0x7F)[1:])
        elif kind in MIDICSV_TEXT_TYPES or (
                kind == "Unknown_meta_event" and 0x08 <= int(args[0]) <= 0x0F):
            if kind == "Unknown_meta_event":
                raw = bytes(ints(args[2:]))
            else:
                raw = decode_midicsv_string(rest)
            # A zero-length text before any payload byte of its track is
            # ignored; after one it is an empty text.
            if raw or payload_seen.get(track):
                texts[(tick, text_key(raw))] += 1
            if raw:
                payload_seen[track] = True
        elif kind == "Tempo":
            tempos.append((tick, int(args[0])))
            payload_seen[track] = True
        elif kind in MIDICSV_FIXED_PAYLOAD:
            payload_seen[track] = True
        elif kind in MIDICSV_LENGTH_FIRST:
            if int(args[0]) > 0:
                payload_seen[track] = True
        elif kind == "Unknown_meta_event":
            if int(args[1]) > 0:
                payload_seen[track] = True
    if header is None:
        raise Mismatch("midicsv: no Header record")
    tempos.sort(key=lambda tt: tt[0])  # stable: file order within a tick
    return {"header": header, "channel": channel, "order": order, "texts": texts,
            "tempos": [(0, DEFAULT_TEMPO)] + tempos, "maxtick": maxtick}


def parse_dump(data):
    info = {}
    channel = collections.Counter()
    order = collections.defaultdict(list)  # (tick, channel) -> messages in delivery order
    texts = collections.Counter()
    tempos = []  # (index, tick, microseconds, seconds)
    for line in data.decode("latin-1").splitlines():
        words = line.split(" ", 2)
        if line in ("loaded ok", "loaded with errors"):
            info["loaded"] = line
        elif words[0] in ("format", "tracks", "division", "maxtick", "zones"):
            info[words[0]] = int(words[1])
        elif words[0] in ("info", "samples", "sample"):
            pass  # the .suo samples and the information line: not from the MIDI file
        elif words[0] == "duration":
            info["duration"] = words[1]
        elif words[0] == "tempo":
            idx, tick, us, sec = line.split()[1:]
            tempos.append((int(idx), int(tick), int(us), float(sec)))
        elif len(words) >= 2 and words[0].isdigit() and words[1] == "data":
            b = words[2].split()
            if len(b) != 3 or not all(re.fullmatch(r"[0-9a-f]{2}", x) for x in b):
                raise Mismatch("dump: bad data line %r" % line)
            message = tuple(int(x, 16) for x in b)
            channel[(int(words[0]),) + message] += 1
            order[(int(words[0]), message[0] & 0x0F)].append(message)
        elif len(words) == 3 and words[0].isdigit() and words[1] == "text":
            texts[(int(words[0]), text_key(decode_dump_string(words[2])))] += 1
        elif len(words) == 3 and words[0].isdigit() and words[1] == "cue":
            pass  # cue entries do not come from the MIDI file
        else:
            raise Mismatch("dump: unexpected line %r" % line[:60])
    for key in ("format", "tracks", "division", "maxtick", "loaded"):
        if key not in info:
            raise Mismatch("dump: no '%s' line" % key)
    info["channel"] = channel
    info["order"] = order
    info["texts"] = texts
    info["tempos"] = tempos
    return info


def priority(message):
    kind = message[0] & 0xF0
    if kind == 0x80 or (kind == 0x90 and message[2] == 0):
        return 1
    return {0x90: 2, 0xE0: 3}.get(kind, 0)


def check_order(expected, got):
    """Within a tick and channel: by priority, then in file order."""
    for key, messages in sorted(expected.items()):
        want = sorted(messages, key=priority)  # stable: file order among equals
        if got.get(key) != want:
            raise Mismatch("tick %d channel %d: delivered %s, file order gives %s"
                           % (key[0], key[1] + 1, got.get(key), want))


def fmt_channel(key):
    return "tick %d data %02x %02x %02x" % key


def fmt_text(key):
    return "tick %d text %r" % (key[0], key[1].decode("latin-1"))


def multiset_diff(what, expected, got, fmt):
    only_csv = expected - got
    only_dump = got - expected
    if not only_csv and not only_dump:
        return
    items = ["%s x%d only in midicsv" % (fmt(k), n) for k, n in sorted(only_csv.items())]
    items += ["%s x%d only in dump" % (fmt(k), n) for k, n in sorted(only_dump.items())]
    items.sort(key=lambda s: int(s.split()[1]))
    shown = "; ".join(items[:MAX_DIFFS_SHOWN])
    more = len(items) - MAX_DIFFS_SHOWN
    raise Mismatch("%s differ (%d): %s%s" % (what, len(items), shown,
                                             " ..." if more > 0 else ""))


def check_tempos(expected, got, division):
    exp = expected["tempos"]
    pairs = [(t[1], t[2]) for t in got]
    if [t[0] for t in got] != list(range(len(got))):
        raise Mismatch("tempo indices not 0..%d" % (len(got) - 1))
    if pairs != exp:
        for i, (e, g) in enumerate(zip(exp, pairs)):
            if e != g:
                raise Mismatch("tempo %d: midicsv tick %d us %d, dump tick %d us %d"
                               % (i, e[0], e[1], g[0], g[1]))
        raise Mismatch("tempo table has %d entries, midicsv gives %d"
                       % (len(pairs), len(exp)))
    if division <= 0 or division >= 0x8000:
        return  # SMPTE or zero division: seconds not checked
    seconds = 0.0
    for i, (_idx, tick, _us, sec) in enumerate(got):
        if i > 0:
            seconds += (tick - got[i - 1][1]) * got[i - 1][2] / division / 1e6
        tolerance = SECONDS_ABS_TOLERANCE + (i + 1) * FLOAT_EPSILON * seconds
        if abs(sec - seconds) > tolerance:
            raise Mismatch("tempo %d at tick %d: %.6f s, expected %.6f s"
                           % (i, tick, sec, seconds))


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=TIMEOUT_S)
    return p.returncode, p.stdout, p.stderr


def check_file(cli, path):
    rc, csv, err = run(["midicsv", path])
    if rc != 0:
        raise Mismatch("midicsv failed: %s" % err.decode("utf-8", "replace").strip()[:80])
    expected = parse_midicsv(csv)
    rc, out, err = run([cli, "dump", path])
    got = parse_dump(out)
    boxes = err.decode("utf-8", "replace").strip().replace("\n", " | ")
    if got["loaded"] != "loaded ok" or rc != 0:
        raise Mismatch("dump says '%s', exit %d; stderr: %s"
                       % (got["loaded"], rc, boxes[:200]))
    # A clean load shows no box, except the store check's "OK" one.
    other = [b for b in err.decode("utf-8", "replace").splitlines()
             if not re.fullmatch(r"OK: Memoria ok, \d+ timeevents", b)]
    if other:
        raise Mismatch("loaded ok but stderr: %s" % " | ".join(other)[:200])
    fmt, ntracks, division = expected["header"]
    for key, value in (("format", fmt), ("tracks", ntracks), ("division", division)):
        if got[key] != value:
            raise Mismatch("%s %d, midicsv gives %d" % (key, got[key], value))
    multiset_diff("channel messages", expected["channel"], got["channel"], fmt_channel)
    check_order(expected["order"], got["order"])
    multiset_diff("texts", expected["texts"], got["texts"], fmt_text)
    check_tempos(expected, got["tempos"], division)
    if got["maxtick"] != expected["maxtick"]:
        raise Mismatch("maxtick %d, midicsv gives %d"
                       % (got["maxtick"], expected["maxtick"]))
    return "%d channel messages, %d texts, %d tempos, maxtick %d" % (
        sum(got["channel"].values()), sum(got["texts"].values()),
        len(got["tempos"]), got["maxtick"])


def main(argv):
    if len(argv) < 3:
        print("usage: cross_check_midicsv.py FONIVAR_CLI FILE...", file=sys.stderr)
        return 2
    cli, files = argv[1], argv[2:]
    results = {}

    def one(path):
        try:
            return True, check_file(cli, path)
        except Mismatch as e:
            return False, str(e)
        except (subprocess.TimeoutExpired, OSError, ValueError) as e:
            return False, "%s: %s" % (type(e).__name__, e)

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        for path, res in zip(files, pool.map(one, files)):
            results[path] = res
    passed = failed = 0
    for path in files:
        ok, msg = results[path]
        print("%s %s: %s" % ("OK  " if ok else "FAIL", os.path.basename(path), msg))
        if ok:
            passed += 1
        else:
            failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
