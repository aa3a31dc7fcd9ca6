"""Films as a viewer gets them, read back with FFmpeg's own tools: lossless
frames equal to the tool's reference pictures after the cycling steps of
their time, in both directions; the shared formats with the asked codecs,
length and frame count; sound only when not muted; and bad requests that
end with one line and leave no file."""
import json
import os
import subprocess
import unittest

from e2e_support import ScratchTestCase
from hostile_table import (SIGNALS, HostileTable, Row, content, copy_of, device, fifo, fifo_film,
                           film, link, same, through_link, writing)

NATIVE = os.environ.get("QUORVANE_NATIVE_DIR", "build/native")
TOOL = os.path.abspath(os.path.join(NATIVE, "quorvane"))
PALETTES = os.path.abspath(os.path.join(NATIVE, "palettes.bin"))
SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"

BASE = (
    "[Tessivar]\r\n"
    "Mandebrot Constant=-0.74543000-0.11301000i\r\n"
    "Palette Index=5\r\n"
    "Coloring Algorithm=0\r\n"
    "Master Tempo=130\r\n"
)


def tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, timeout=300)


def probe(path):
    """Each stream's codec, frame count (decoded) and the file's duration."""
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,codec_name,nb_read_frames,width,height,pix_fmt,sample_rate,channels"
         ":format=duration", "-of", "json", path],
        capture_output=True, text=True, timeout=120, check=True)
    info = json.loads(out.stdout)
    return info["streams"], float(info["format"]["duration"])


def decode_frames(path, width, height):
    """Every video frame as top-down rows of (r, g, b) bytes."""
    raw = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "rgb24",
         "-"], capture_output=True, timeout=120, check=True).stdout
    size = width * height * 3
    assert len(raw) % size == 0
    return [raw[i:i + size] for i in range(0, len(raw), size)]


@unittest.skipUnless(os.path.exists(TOOL) and os.path.exists(PALETTES), "no native tool")
class VideoTest(ScratchTestCase):
    def ini(self, extra, name="film.ini"):
        path = self.path(name)
        with open(path, "w", newline="") as f:
            f.write(BASE + extra)
        return path

    def film(self, ini, out, *args):
        result = tool("video", "--ini", ini, "--palettes", PALETTES, *args, "--out", out)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual((result.stdout, result.stderr), (b"", b""),
                         "no progress line when stderr is no terminal")

    def reference(self, ini, width, height, steps, *more):
        """The tool's picture after steps cycling steps, top row first, as RGB."""
        pixels = self.path("reference.raw")
        result = tool("render", "--ini", ini, "--palettes", PALETTES, "--size",
                      f"{width}x{height}", "--cycle", str(steps), *more, "--pixels", pixels)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        with open(pixels, "rb") as f:
            data = f.read()
        rows = []
        for row in range(height - 1, -1, -1):  # imMax at the top
            line = data[row * width * 4:(row + 1) * width * 4]
            rows.append(bytes(b for i in range(0, len(line), 4)
                              for b in (line[i + 2], line[i + 1], line[i])))
        return b"".join(rows)

    def test_lossless_frames_are_the_pictures_after_their_cycling_steps(self):
        # (settings, fps, seconds, direction): a speed slower than the frames
        # (some frames repeat the last picture), and one faster (several steps
        # a frame); odd sizes, which a lossless film keeps.
        cases = [
            ("Redraw Speed=10\r\nCycling Direction=0\r\nMute=0\r\n", 20, "1.2", 1),
            ("Redraw Speed=18\r\nCycling Direction=1\r\nMute=1\r\n", 12, "1", -1),
        ]
        width, height = 63, 47
        for settings, fps, seconds, direction in cases:
            with self.subTest(settings=settings):
                ini = self.ini(settings)
                out = self.path("lossless.mkv")
                self.film(ini, out, "--size", f"{width}x{height}", "--fps", str(fps),
                          "--seconds", seconds, "--lossless")
                streams, _ = probe(out)
                kinds = {s["codec_type"]: s for s in streams}
                self.assertEqual(kinds["video"]["codec_name"], "ffv1")
                muted = "Mute=1" in settings
                self.assertEqual("audio" in kinds, not muted)
                if not muted:
                    self.assertEqual(kinds["audio"]["codec_name"], "flac")
                    self.assertEqual(int(kinds["audio"]["sample_rate"]), 44100)

                speed = int(settings.split("Redraw Speed=")[1].split("\r")[0])
                interval = 10 * (21 - speed)
                frames = decode_frames(out, width, height)
                expected_count = -(-int(float(seconds) * 1000) * fps // 1000)
                self.assertEqual(len(frames), expected_count)
                seen_steps = set()
                for k, frame in enumerate(frames):
                    steps = k * 1000 // (fps * interval)
                    seen_steps.add(steps)
                    self.assertEqual(frame, self.reference(ini, width, height, direction * steps),
                                     f"frame {k}, {steps} steps")
                self.assertGreater(len(seen_steps), 3)
                self.assertNotEqual(frames[0], frames[-1])

    def test_render_at_a_time_is_the_films_frame_then(self):
        # Still settings (no motion, or a motion out of range, which stands
        # still): render --at T is the film's frame at T, its time to the
        # millisecond below, in both directions.
        cases = [
            ("Redraw Speed=17\r\nCycling Direction=0\r\n", 20),
            ("Redraw Speed=20\r\nCycling Direction=1\r\nMotion=9\r\nMotion Speed=0\r\n", 12),
        ]
        width, height = 41, 29
        for settings, fps in cases:
            with self.subTest(settings=settings):
                ini = self.ini(settings + "Mute=1\r\n")
                out = self.path("at.mkv")
                self.film(ini, out, "--size", f"{width}x{height}", "--fps", str(fps),
                          "--seconds", "1", "--lossless")
                frames = decode_frames(out, width, height)
                self.assertEqual(len(frames), fps)
                for k, frame in enumerate(frames):
                    ms = k * 1000 // fps
                    at = f"{ms // 1000}.{ms % 1000:03d}"
                    self.assertEqual(frame, self.reference(ini, width, height, 0, "--at", at),
                                     f"frame {k} at {at} s")
                self.assertNotEqual(frames[0], frames[-1])

    def test_shared_formats_hold_their_codecs_length_and_frames(self):
        ini = self.ini("Redraw Speed=20\r\nMute=0\r\n")
        cases = [
            ("clip.mp4", "h264", "aac", 44100),
            ("clip.webm", "vp9", "opus", 48000),
            ("clip.mkv", "h264", "aac", 44100),
        ]
        for name, video, audio, rate in cases:
            with self.subTest(name=name):
                out = self.path(name)
                self.film(ini, out, "--size", "64x48", "--fps", "15", "--seconds", "1.6")
                streams, duration = probe(out)
                kinds = {s["codec_type"]: s for s in streams}
                self.assertEqual(sorted(kinds), ["audio", "video"])
                self.assertEqual(kinds["video"]["codec_name"], video)
                self.assertEqual(kinds["video"]["pix_fmt"], "yuv420p")
                self.assertEqual((kinds["video"]["width"], kinds["video"]["height"]), (64, 48))
                self.assertEqual(int(kinds["video"]["nb_read_frames"]), 24)  # 1.6 s x 15
                self.assertEqual(kinds["audio"]["codec_name"], audio)
                self.assertEqual(int(kinds["audio"]["sample_rate"]), rate)
                self.assertEqual(int(kinds["audio"]["channels"]), 2)
                self.assertAlmostEqual(duration, 1.6, delta=0.05)
                decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", out, "-f", "null", "-"],
                                         capture_output=True, text=True, timeout=120)
                self.assertEqual((decoded.returncode, decoded.stderr), (0, ""))

    def test_muted_settings_make_a_silent_film_of_one_palette_loop(self):
        # The default length is 256 cycling steps: 2.56 s at Redraw Speed 20.
        ini = self.ini("Redraw Speed=20\r\nMute=1\r\n")
        out = self.path("loop.mp4")
        self.film(ini, out, "--size", "32x24", "--fps", "10")
        streams, duration = probe(out)
        self.assertEqual([s["codec_type"] for s in streams], ["video"])
        self.assertEqual(int(streams[0]["nb_read_frames"]), 26)  # t = 0, 0.1, ... 2.5 s
        self.assertAlmostEqual(duration, 2.6, delta=0.01)

    def test_the_music_sounds_in_the_film(self):
        ini = self.ini("Redraw Speed=20\r\nMute=0\r\n"
                       "Julia Window=-1.00000000-0.20000000i,+1.30000000+0.30000000i\r\n")
        out = self.path("music.mkv")
        self.film(ini, out, "--size", "32x24", "--fps", "10", "--seconds", "1", "--lossless",
                  "--soundfont", SOUNDFONT)
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", out, "-map", "0:a", "-f", "s16le",
                              "-"], capture_output=True, timeout=120, check=True).stdout
        samples = memoryview(raw).cast("h")
        self.assertEqual(len(samples), 2 * 44100)  # one second, stereo
        self.assertGreater(max(abs(s) for s in samples), 1000)

    def test_bad_requests_give_one_line_and_leave_no_file(self):
        ini = self.ini("Mute=0\r\n")
        zero_tempo = self.path("tempo.ini")
        with open(zero_tempo, "w") as f:
            f.write(BASE.replace("Master Tempo=130", "Master Tempo=0") + "Mute=0\r\n")
        endless = self.ini("Redraw Speed=-100000000\r\nMute=1\r\n", "slow.ini")
        os.mkdir(self.path("folder.mp4"))
        out = self.path("never.mp4")
        small = ["--size", "32x24", "--seconds", "0.5"]
        cases = [
            (["--seconds", "0"], "no length"),
            (["--seconds", "-1"], "bad seconds"),
            (["--seconds", "1e3"], "bad seconds"),
            (["--seconds", "0.0001"], "bad seconds"),
            (["--seconds", "86401"], "longer than a film"),
            (["--seconds", "99999999999999999999999"], "longer than a film"),
            (["--fps", "0"], "bad frame rate"),
            (["--fps", "121"], "bad frame rate"),
            (["--fps", "ten"], "bad frame rate"),
            (["--size", "65x48"], "H.264 films need an even width and height, not 65x48 (try 64x48)"),
            (["--size", "64x1", "--lossless", "--out", self.path("x.mkv")], "at least 2x2"),
            (["--size", "40000x2"], "too large"),
            (["--out", self.path("clip.avi")], "must end in .mp4, .webm or .mkv"),
            (["--lossless", "--out", self.path("clip.webm")], "films are .mkv files"),
            (["--out", self.path("no/such/dir/x.mp4")], "cannot write"),
            (["--out", self.path("folder.mp4")], "Is a directory"),
            (["--soundfont", self.path("absent.sf2")], "absent.sf2"),
            (["--ini", zero_tempo], "Master Tempo 0"),
            (["--ini", endless, "--seconds", None], "choose --seconds"),
            ([], None),  # the control: the same request without a fault succeeds
        ]
        before = sorted(os.listdir(self.tmp))
        for extra, message in cases:
            args = ["video", "--ini", ini, "--palettes", PALETTES, *small, *extra]
            if "--out" not in extra:
                args += ["--out", out]
            if None in args:  # drop an option's default value
                i = args.index(None)
                del args[i - 1:i + 1]
                del args[args.index("--seconds"):args.index("--seconds") + 2]
            result = tool(*args)
            if message is None:
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertTrue(os.path.exists(out))
                continue
            stderr = result.stderr.decode()
            self.assertNotEqual(result.returncode, 0, extra)
            self.assertIn(message, stderr, extra)
            self.assertEqual(len(stderr.splitlines()), 1, stderr)
            self.assertEqual(sorted(os.listdir(self.tmp)), before, f"{extra} left a file")

    def test_a_stopped_film_leaves_no_file(self):
        ini = self.ini("Mute=0\r\n")
        out = self.path("stopped.mp4")
        process = subprocess.Popen(
            [TOOL, "video", "--ini", ini, "--palettes", PALETTES, "--size", "640x480",
             "--seconds", "600", "--out", out], stderr=subprocess.PIPE)
        # Wait until the film is being written, then stop it as Ctrl-C would.
        for _ in range(200):
            if writing(process.pid, self.tmp):
                break
            subprocess.run(["sleep", "0.05"])
        process.send_signal(2)
        _, stderr = process.communicate(timeout=60)
        self.assertNotEqual(process.returncode, 0)
        self.assertIn(b"stopped", stderr)
        self.assertEqual(sorted(os.listdir(self.tmp)), ["film.ini"])


def hostile_rows():
    with open(SOUNDFONT, "rb") as f:
        head = f.read(1 << 20)
    small = ["--palettes", PALETTES, "--size", "32x24", "--seconds", "0.5"]
    old = {"old.mp4": content("old")}
    rows = [
        Row("--out twice", [*small, "--out", "a.mp4", "--out", "b.mp4"], 1,
            r"--out is given twice; each output is named once$"),
        Row("a picture larger than the encoder takes", ["--size", "16384x16384", "--out", "big.mp4"],
            1, r"a film of 16384x16384 is larger than the H\.264 encoder takes \(16384 a side at "
            r"most\); 16254x16254 fits, the same shape$"),
        Row("a link is written through, and its file keeps its mode", [*small, "--out", "link.mkv"],
            0, "", files={"old.mkv": content("old", 0o600), "link.mkv": link("old.mkv")},
            after=[through_link("link.mkv", "old.mkv"), film("old.mkv", 0o600)]),
        Row("a device is written to, not replaced", [*small, "--out", "null.mkv"], 0, "",
            files={"null.mkv": device(1, 3)}, after=[same("null.mkv")]),
        Row("an MP4 film on a device, which it cannot go back over", [*small, "--out", "null.mp4"],
            1, r"cannot write a \.mp4 film to 'null\.mp4', which is a pipe or a device",
            files={"null.mp4": device(1, 3)}, after=[same("null.mp4")]),
        Row("a FIFO that a reader drains", [*small, "--out", "pipe.mkv"], 0, "",
            files={"pipe.mkv": fifo()}, after=[same("pipe.mkv"), fifo_film()],
            fifo_reader="pipe.mkv"),
        Row("the output is --ini", [*small, "--ini", "film.mkv", "--out", "film.mkv"], 1,
            r"--out 'film\.mkv' is the same file as --ini, which it would replace$",
            files={"film.mkv": content(BASE)}, after=[same("film.mkv")]),
        Row("the output is --palettes", ["--palettes", "pal.mkv", "--out", "pal.mkv"], 1,
            r"--out 'pal\.mkv' is the same file as --palettes, which it would replace$",
            files={"pal.mkv": copy_of(PALETTES)}, after=[same("pal.mkv")]),
        Row("a full device", [*small, "--out", "full.mkv"], 1,
            r"cannot write 'full\.mkv': No space left on device$",
            files={"full.mkv": device(1, 7)}, after=[same("full.mkv")]),
        Row("settings from a FIFO that no program writes to",
            [*small, "--ini", "fifo.ini", "--out", "out.mp4"], 0, "",
            files={"fifo.ini": fifo()}, after=[same("fifo.ini"), film("out.mp4")]),
        Row("a soundfont cut short",
            [*small, "--ini", "film.ini", "--soundfont", "cut.sf2", "--out", "out.mp4"], 1,
            r"'cut\.sf2' is a damaged soundfont: it is cut short",
            files={"film.ini": content(BASE + "Mute=0\r\n"), "cut.sf2": content(head)},
            after=[same("cut.sf2")]),
    ]
    for name in ("SIGHUP", "SIGQUIT", "SIGPIPE", "SIGUSR1"):
        number = SIGNALS[name]
        rows.append(Row(f"{name} while writing",
                        ["--palettes", PALETTES, "--size", "640x480", "--seconds", "600", "--out",
                         "old.mp4"], 1, f"stopped by signal {number}; nothing written$",
                        files=dict(old), after=[same("old.mp4")], signal=number))
    # A kill cannot be caught: the film being written has no name, so nothing is left.
    rows.append(Row("SIGKILL while writing",
                    ["--palettes", PALETTES, "--size", "640x480", "--seconds", "600", "--out",
                     "old.mp4"], -SIGNALS["SIGKILL"], "", files=dict(old), after=[same("old.mp4")],
                    signal=SIGNALS["SIGKILL"]))
    rows.append(Row("SIGTERM while a FIFO's writer says nothing",
                    [*small, "--ini", "fifo.ini", "--out", "out.mp4"], 1,
                    f"stopped by signal {SIGNALS['SIGTERM']}; nothing written$",
                    files={"fifo.ini": fifo()}, after=[same("fifo.ini")],
                    signal=SIGNALS["SIGTERM"], signal_after=1.0, fifo_writer="fifo.ini"))
    return rows


@unittest.skipUnless(os.path.exists(TOOL) and os.path.exists(SOUNDFONT), "no native tool")
class HostileVideoTest(unittest.TestCase):
    def test_hostile_command_lines(self):
        HostileTable(self, TOOL, "video").check(hostile_rows(), SOUNDFONT)


if __name__ == "__main__":
    unittest.main()
