"""The music synthesized to a WAV file, checked as a listener gets it: the
sound starts on the tick of the first note the dump shows, lasts the asked
ticks plus a release of at most 2 s, and bad requests leave no file."""
import hashlib
import os
import struct
import subprocess
import unittest
import wave

from e2e_support import ScratchTestCase
from hostile_table import (SIGNALS, HostileTable, Row, content, copy_of, device, fifo, link, same,
                           stdout_wav, through_link, wav)

NATIVE = os.environ.get("QUORVANE_NATIVE_DIR", "build/native")
TOOL = os.path.abspath(os.path.join(NATIVE, "quorvane"))
SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"
RATE = 44100

# The view starts left of the set: the bottom voices stay silent for the first
# ticks, so the test sees when the sound begins.
LATE_START = (
    "[Tessivar]\r\n"
    "Master Tempo=130\r\n"
    "Instrument=73\r\n"
    "Mandebrot Constant=-0.72690000+0.18890000i\r\n"
    "Julia Window=-1.50000000-0.20000000i,+1.30000000+0.30000000i\r\n"
)


def run(*args):
    return subprocess.run([TOOL, "music", *args], capture_output=True, text=True, timeout=300)


def first_note_tick(dump):
    for line in dump.splitlines():
        when, status, _, velocity = line.split(" ")
        if when != "setup" and status.startswith("9") and velocity != "00":
            return int(when)
    return None


def read_wav(path):
    """(frames as (left, right) pairs, raw bytes) after checking the header."""
    with open(path, "rb") as f:
        raw = f.read()
    with wave.open(path) as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype())
        frames = w.getnframes()
        data = w.readframes(frames)
    assert params == (2, 2, RATE, "NONE"), params
    samples = struct.unpack(f"<{frames * 2}h", data)
    return list(zip(samples[0::2], samples[1::2])), raw


@unittest.skipUnless(os.path.exists(SOUNDFONT), "no General MIDI soundfont")
class MusicWavTest(ScratchTestCase):
    def write_ini(self, text, name="music.ini"):
        path = self.path(name)
        with open(path, "w", newline="") as f:
            f.write(text)
        return path

    def test_sound_starts_on_the_first_note_and_lasts_the_ticks(self):
        ini = self.write_ini(LATE_START)
        ticks, tempo = 60, 130
        dump = run("--ini", ini, "--ticks", str(ticks), "--dump")
        self.assertEqual(dump.returncode, 0, dump.stderr)
        first = first_note_tick(dump.stdout)
        self.assertIsNotNone(first)
        self.assertGreater(first, 0, "the settings must start with silent ticks")

        out = self.path("music.wav")
        made = run("--ini", ini, "--ticks", str(ticks), "--wav", out)
        self.assertEqual((made.returncode, made.stdout, made.stderr), (0, "", ""))
        frames, raw = read_wav(out)
        # RIFF sizes: the whole file less 8, and the data chunk.
        self.assertEqual(struct.unpack("<I", raw[4:8])[0], len(raw) - 8)
        self.assertEqual(struct.unpack("<I", raw[40:44])[0], len(raw) - 44)

        music = ticks * tempo * RATE // 1000
        self.assertGreaterEqual(len(frames), music)
        self.assertLessEqual(len(frames), music + 2 * RATE)
        sounding = [i for i, (left, right) in enumerate(frames) if left or right]
        self.assertTrue(sounding)
        start = first * tempo * RATE // 1000
        self.assertGreaterEqual(sounding[0], start, "no sound before the first note's tick")
        self.assertLess(sounding[0], start + tempo * RATE // 1000, "sound within that tick")
        self.assertGreater(max(max(abs(l), abs(r)) for l, r in frames), 1000)
        # The file ends after the release, not in the middle of the notes.
        self.assertLess(max(abs(v) for pair in frames[-441:] for v in pair), 200)

    def test_the_instrument_and_the_soundfont_shape_the_sound(self):
        ini = self.write_ini(LATE_START)
        other = self.write_ini(LATE_START.replace("Instrument=73", "Instrument=0"), "piano.ini")
        takes = []
        for settings in (ini, other, ini):
            out = self.path("take.wav")
            made = run("--ini", settings, "--ticks", "40", "--soundfont", SOUNDFONT, "--wav", out)
            self.assertEqual(made.returncode, 0, made.stderr)
            takes.append(read_wav(out)[0])
        # Compared as digests: a failure must not print minutes of samples.
        digests = [hashlib.sha256(repr(take).encode()).hexdigest() for take in takes]
        self.assertNotEqual(digests[0], digests[1])
        self.assertEqual(digests[0], digests[2], "the same request gives the same sound")

    def test_no_ticks_is_an_empty_sound(self):
        out = self.path("empty.wav")
        made = run("--ini", self.write_ini(LATE_START), "--ticks", "0", "--wav", out)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(len(read_wav(out)[0]), 0)

    def test_bad_requests_give_one_line_and_leave_no_file(self):
        out = self.path("never.wav")
        ini = self.write_ini(LATE_START)
        zero_tempo = self.write_ini("[Tessivar]\nMaster Tempo=0\n", "tempo0.ini")
        negative_tempo = self.write_ini("[Tessivar]\nMaster Tempo=-5\n", "tempo-.ini")
        slow = self.write_ini("[Tessivar]\nMaster Tempo=400\n", "slow.ini")
        not_a_font = self.write_ini("RIFF....WAVEfmt ", "font.sf2")
        os.mkdir(self.path("folder.wav"))
        cases = [
            (["--ini", zero_tempo, "--wav", out], "Master Tempo 0", out),
            (["--ini", negative_tempo, "--wav", out], "Master Tempo -5", out),
            (["--ini", ini, "--ticks", "-1", "--wav", out], "bad tick count", out),
            (["--ini", ini, "--ticks", "ten", "--wav", out], "bad tick count", out),
            (["--ini", slow, "--ticks", "1000000", "--wav", out], "too long for a WAV file", out),
            (["--ini", ini, "--wav", self.path("no/such/dir/x.wav")], "cannot write", out),
            (["--ini", ini, "--wav", self.path("folder.wav")], "Is a directory", out),
            (["--ini", ini, "--soundfont", self.path("absent.sf2"), "--wav", out],
             "absent.sf2", out),
            (["--ini", ini, "--soundfont", not_a_font, "--wav", out], "is not a soundfont", out),
            (["--ini", ini, "--soundfont", SOUNDFONT, "--dump"], "--soundfont goes with --wav",
             out),
            (["--ini", ini, "--wav", out, "--midi", self.path("x.mid")], "exactly one of", out),
        ]
        before = sorted(os.listdir(self.tmp))
        for args, message, target in cases:
            result = run(*args)
            self.assertNotEqual(result.returncode, 0, args)
            self.assertIn(message, result.stderr, args)
            self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
            self.assertEqual(result.stdout, "", args)
            self.assertFalse(os.path.exists(target), args)
            self.assertEqual(sorted(os.listdir(self.tmp)), before, f"{args} left a file")


def soundfont_damaged_inside():
    """The system's soundfont with bytes of its preset part overwritten: its
    chunks hold together, and the synthesizer still cannot load it."""
    with open(SOUNDFONT, "rb") as f:
        data = bytearray(f.read())
    presets = data.find(b"pdta")
    data[presets + 20:presets + 60] = b"\xff" * 40
    return bytes(data)


def hostile_rows():
    with open(SOUNDFONT, "rb") as f:
        head = f.read(1 << 20)
    old = {"old.wav": content("old")}
    long_run = ["--ticks", "50000", "--wav", "old.wav"]
    rows = [
        Row("a device is written to, not replaced", ["--ticks", "5", "--wav", "null"], 0, "",
            files={"null": device(1, 3)}, after=[same("null")]),
        # Standard output by its name in /proc and through a link of our own:
        # never by /dev/stdout, which a faulty tool would replace for everyone.
        Row("a pipe on standard output gets a whole WAV",
            ["--ticks", "20", "--wav", "/proc/self/fd/1"], 0, "", after=[stdout_wav()]),
        Row("a link to standard output", ["--ticks", "20", "--wav", "stdout.wav"], 0, "",
            files={"stdout.wav": link("/proc/self/fd/1")},
            after=[same("stdout.wav"), stdout_wav()]),
        Row("a link is written through, and its file keeps its mode",
            ["--ticks", "5", "--wav", "link.wav"], 0, "",
            files={"old.wav": content("old", 0o600), "link.wav": link("old.wav")},
            after=[through_link("link.wav", "old.wav"), wav("old.wav", 0o600)]),
        Row("the output is --ini", ["--ini", "music.ini", "--wav", "music.ini"], 1,
            r"--wav 'music\.ini' is the same file as --ini, which it would replace$",
            files={"music.ini": content(LATE_START)}, after=[same("music.ini")]),
        Row("the output is --soundfont through a link",
            ["--soundfont", "font.sf2", "--wav", "alias.wav"], 1,
            r"--wav 'alias\.wav' is the same file as --soundfont, which it would replace$",
            files={"font.sf2": copy_of(SOUNDFONT), "alias.wav": link("font.sf2")},
            after=[same("font.sf2"), same("alias.wav")]),
        Row("the output is the default settings file", ["--ticks", "5", "--wav", "qvrn.ini"], 1,
            r"--wav 'qvrn\.ini' is the same file as the settings file '.*qvrn\.ini', "
            r"which it would replace$",
            files={"qvrn.ini": content(LATE_START)}, after=[same("qvrn.ini")]),
        Row("settings from a FIFO that no program writes to",
            ["--ini", "fifo.ini", "--ticks", "5", "--wav", "out.wav"], 0, "",
            files={"fifo.ini": fifo()}, after=[same("fifo.ini"), wav("out.wav")]),
        Row("tempo wrapping past 2^64", ["--ini", "slow.ini", "--ticks", "397873", "--wav", "out.wav"],
            1, r"397873 ticks of 2102648415 ms are too long for a WAV file",
            files={"slow.ini": content("[Tessivar]\nMaster Tempo=2102648415\n")},
            after=[same("slow.ini")]),
        Row("an option name as the MIDI file", ["--midi", "--wav"], 1,
            r"--midi needs a value, not the option '--wav'$"),
        Row("a soundfont cut short", ["--ticks", "5", "--soundfont", "cut.sf2", "--wav", "out.wav"],
            1, r"'cut\.sf2' is a damaged soundfont: it is cut short",
            files={"cut.sf2": content(head)}, after=[same("cut.sf2")]),
        Row("a soundfont damaged inside", ["--ticks", "5", "--soundfont", "bad.sf2", "--wav",
                                           "out.wav"],
            1, r"'bad\.sf2' is not a soundfont the synthesizer can load",
            files={"bad.sf2": content(soundfont_damaged_inside())}, after=[same("bad.sf2")]),
        Row("a full device", ["--ticks", "5", "--wav", "full"], 1,
            r"cannot write 'full': No space left on device$",
            files={"full": device(1, 7)}, after=[same("full")]),
        Row("a file-size limit", ["--ticks", "200", "--wav", "old.wav"], 1,
            r"cannot write 'old\.wav': File too large$", files=dict(old), after=[same("old.wav")],
            file_limit=64 << 10),
    ]
    for name in ("SIGHUP", "SIGQUIT", "SIGPIPE", "SIGUSR1"):
        number = SIGNALS[name]
        rows.append(Row(f"{name} while writing", long_run, 1,
                        f"stopped by signal {number}; nothing written$", files=dict(old),
                        after=[same("old.wav")], signal=number))
    # A kill cannot be caught: the WAV being written has no name, so nothing is left.
    rows.append(Row("SIGKILL while writing", long_run, -SIGNALS["SIGKILL"], "", files=dict(old),
                    after=[same("old.wav")], signal=SIGNALS["SIGKILL"]))
    for name in ("SIGTERM", "SIGINT"):
        number = SIGNALS[name]
        rows.append(Row(f"{name} while a FIFO's writer says nothing",
                        ["--ini", "fifo.ini", "--ticks", "5", "--wav", "out.wav"], 1,
                        f"stopped by signal {number}; nothing written$",
                        files={"fifo.ini": fifo()}, after=[same("fifo.ini")], signal=number,
                        signal_after=1.0, fifo_writer="fifo.ini"))
    return rows


@unittest.skipUnless(os.path.exists(SOUNDFONT), "no General MIDI soundfont")
class HostileMusicWavTest(unittest.TestCase):
    def test_hostile_command_lines(self):
        HostileTable(self, TOOL, "music").check(hostile_rows(), SOUNDFONT)


if __name__ == "__main__":
    unittest.main()
