"""The music export as a listener gets it: the text dump and the MIDI file read
back by a real MIDI file reader (mido), which must hold exactly the dumped
messages at tick x "Master Tempo" milliseconds."""
import os
import subprocess
import unittest

import mido

from e2e_support import ScratchTestCase

NATIVE = os.environ.get("QUORVANE_NATIVE_DIR", "build/native")
TOOL = os.path.abspath(os.path.join(NATIVE, "quorvane"))

# Voice j: (channel, note), the lowest grid row first.
VOICES = [(0, 0), (0, 80), (0, 36), (1, 38), (1, 39), (2, 43), (2, 44), (3, 48), (3, 50),
          (4, 51), (4, 55), (5, 56), (5, 60), (6, 62), (6, 63), (7, 67), (7, 68), (8, 72),
          (8, 74), (10, 75), (10, 79), (11, 84), (11, 86), (12, 87), (12, 91), (13, 92),
          (13, 96), (14, 98), (14, 99), (15, 103), (15, 104), (15, 108)]

# Another instrument (a sound effect, past the gap in the list), tempo and a
# view whose bottom rows cross the set, so the first ticks have notes.
OTHER_SETTINGS = (
    "[Tessivar]\r\n"
    "Master Tempo=130\r\n"
    "Instrument=124\r\n"
    "Mandebrot Constant=-0.72690000+0.18890000i\r\n"
    "Julia Window=-1.00000000-0.20000000i,+1.30000000+0.30000000i\r\n"
    "Mute=0\r\n"
)


def run(*args):
    return subprocess.run([TOOL, "music", *args], capture_output=True, text=True, timeout=300)


def escape_count(x, y, c_re, c_im):
    """The escape iteration, written out again in Python's IEEE doubles."""
    n = 0
    while True:
        xx, yy = x * x, y * y
        if xx + yy > 4.0:
            return n
        n += 1
        x, y = (xx - yy) + c_re, (x + x) * y + c_im
        if n == 84:
            return n


def parse_dump(text):
    """[(tick or None for the set-up, status, data1, data2)] from the dump."""
    messages = []
    for line in text.splitlines():
        fields = line.split(" ")
        assert len(fields) == 4, line
        for byte in fields[1:]:
            assert len(byte) == 2 and byte == byte.lower(), line
        when = None if fields[0] == "setup" else int(fields[0])
        messages.append((when, *(int(b, 16) for b in fields[1:])))
    return messages


def read_midi(path):
    """[(time in ms, status, data1, data2)] of every channel message, and the
    time of the end of the track, from the file as a reader sees it."""
    midi = mido.MidiFile(path)
    assert midi.type == 0 and len(midi.tracks) == 1
    tempo = 500000  # the reader's default until a tempo event
    micro = 0  # microseconds x ticks_per_beat, kept exact in integers
    messages = []
    end = None
    for message in midi.tracks[0]:
        micro += message.time * tempo
        ms, rest = divmod(micro, midi.ticks_per_beat * 1000)
        assert rest == 0, f"{message} is not on a whole millisecond"
        if message.type == "set_tempo":
            tempo = message.tempo
        elif message.type == "end_of_track":
            end = ms
        elif not message.is_meta:
            data = message.bytes()
            # The device gets three bytes; a program change carries a zero third one.
            messages.append((ms, *data, *([0] * (3 - len(data)))))
    return messages, end


class MusicExportTest(ScratchTestCase):
    def export(self, ini, ticks=None):
        extra = ["--ticks", str(ticks)] if ticks is not None else []
        dump = run("--ini", ini, *extra, "--dump")
        self.assertEqual(dump.returncode, 0, dump.stderr)
        out = self.path("music.mid")
        made = run("--ini", ini, *extra, "--midi", out)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(made.stdout, "")
        return parse_dump(dump.stdout), read_midi(out)

    def check_file_matches_dump(self, dumped, midi, tempo, ticks, program):
        messages, end = midi
        setup = [m for m in dumped if m[0] is None]
        self.assertEqual(setup, [(None, 0xC0 + ch, program, 0) for ch in range(16)])
        self.assertEqual(dumped[:16], setup)  # the set-up comes first
        ticks_seen = [m[0] for m in dumped[16:]]
        self.assertEqual(ticks_seen, sorted(ticks_seen))
        self.assertTrue(all(0 <= t < ticks for t in ticks_seen))
        expected = [(0, *m[1:]) for m in setup] + [(t * tempo, *m) for t, *m in dumped[16:]]
        self.assertEqual(messages, expected)
        self.assertEqual(end, ticks * tempo)

    def test_default_settings(self):
        dumped, midi = self.export(self.path("absent.ini"))
        # One pass over the columns by default: bursts on ticks 1, 3, ..., 311.
        bursts = {t for t, status, *_ in dumped if t is not None and status & 0xF0 == 0x80}
        self.assertEqual(bursts, set(range(1, 312, 2)))
        self.check_file_matches_dump(dumped, midi, tempo=250, ticks=312, program=0)

    def test_other_instrument_tempo_and_view(self):
        ini = self.path("other.ini")
        with open(ini, "w", newline="") as f:
            f.write(OTHER_SETTINGS)
        ticks = 700  # past the first pass, into row offset 2
        dumped, midi = self.export(ini, ticks)
        self.check_file_matches_dump(dumped, midi, tempo=130, ticks=ticks, program=124)
        notes_on_9 = [m for m in dumped if m[0] is not None and m[1] & 0x0F == 9]
        self.assertEqual(notes_on_9, [], "no note ever goes to channel 9")

        # Tick 0 starts every voice whose cell at column 0 (rows 0..31, from
        # the bottom of the view) is 4 or more; the velocity is the cell AND 0xFC.
        re_min, im_min, im_max = -1.0, -0.2, 0.3
        step_im = (im_max - im_min) * 0.00390625
        im = im_min
        expected = []
        for channel, note in VOICES:
            cell = escape_count(re_min, im, -0.7269, 0.1889) * 4 // 5
            if cell >= 4:
                expected.append((0, 0x90 + channel, note, cell & 0xFC))
            im += step_im
        self.assertGreater(len(expected), 3)
        self.assertEqual([m for m in dumped if m[0] == 0], expected)

    def test_no_ticks_is_just_the_setup(self):
        dumped, (messages, end) = self.export(self.path("absent.ini"), 0)
        self.assertEqual(len(dumped), 16)
        self.assertEqual(len(messages), 16)
        self.assertEqual(end, 0)

    def test_errors_are_reported_and_write_nothing(self):
        out = self.path("never.mid")
        ini = self.path("absent.ini")
        cases = [
            (["--ticks", "-1", "--midi", out], "bad tick count"),
            (["--ticks", "ten", "--midi", out], "bad tick count"),
            (["--ticks", "1000001", "--dump"], "bad tick count"),
            (["--dump", "--midi", out], "exactly one of"),
            ([], "exactly one of"),
            (["--midi", self.path("no/such/dir/x.mid")], "cannot write"),
        ]
        for args, message in cases:
            result = run("--ini", ini, *args)
            self.assertNotEqual(result.returncode, 0, args)
            self.assertIn(message, result.stderr, args)
            self.assertEqual(result.stdout, "", args)
            self.assertFalse(os.path.exists(out), args)

        tempo_ini = self.path("tempo.ini")
        with open(tempo_ini, "w") as f:
            f.write("[Tessivar]\nMaster Tempo=0\n")
        result = run("--ini", tempo_ini, "--midi", out)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Master Tempo 0", result.stderr)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
