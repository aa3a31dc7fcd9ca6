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
            (["--ini", ini, "--wav", self.path("folder.wav")], "is a directory", out),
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


if __name__ == "__main__":
    unittest.main()
