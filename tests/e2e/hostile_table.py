"""Hostile command lines as a table: each row sets up its scratch directory
(files, links, FIFOs, device nodes, a file-size limit, a signal), runs the
command once in it, and checks the exit status, the one line on stderr and
what the files are afterwards. One runner serves every row."""
import os
import re
import resource
import signal
import stat
import subprocess
import tempfile
import threading
import time
import wave
from dataclasses import dataclass, field

# How long a row may run. A row that hangs fails at this timeout.
TIMEOUT = 60


# --- what a scratch directory holds before the run --------------------------

def content(data, mode=0o644):
    return ("file", data if isinstance(data, bytes) else data.encode(), mode)


def copy_of(path, mode=0o644):
    with open(path, "rb") as f:
        return ("file", f.read(), mode)


def link(target):
    return ("link", target)


def fifo():
    return ("fifo",)


def device(major, minor):
    """A character device node of its own (as /dev/null is 1 3, /dev/full 1 7),
    so that a faulty tool replaces a node in the scratch directory, never the
    system's."""
    return ("device", major, minor)


# --- the checks afterwards --------------------------------------------------

def same(name):
    """The file as it was set up: its kind, its bytes, its mode."""
    return ("same", name)


def wav(name, mode=None):
    """A WAV file whose header sizes agree with its length."""
    return ("wav", name, mode)


def film(name, mode=None):
    """A film that FFmpeg decodes, with a video stream."""
    return ("film", name, mode)


def through_link(name, target):
    """name is still a symbolic link to target."""
    return ("link", name, target)


def stdout_wav():
    """The bytes on standard output (a pipe) are a whole WAV file."""
    return ("stdout-wav",)


def fifo_film():
    """What the program wrote into the FIFO its run reads from is a whole film."""
    return ("fifo-film",)


@dataclass
class Row:
    """One hostile command line. args may hold "{dir}" (the scratch directory)
    and "{font}" (the system's soundfont)."""
    name: str
    args: list
    status: int
    line: str  # a pattern of the one line on stderr; "" for none
    files: dict = field(default_factory=dict)
    after: list = field(default_factory=list)
    # How it runs: signal (sent once the run writes its temporary file, or,
    # with signal_after, that many seconds after the start), file_limit (bytes
    # a file may grow to), stdout_pipe, fifo_reader (a FIFO a reader drains),
    # fifo_writer (a FIFO held open by a writer that never writes).
    signal: int = 0
    signal_after: float = 0.0
    file_limit: int = 0
    fifo_reader: str = ""
    fifo_writer: str = ""


def wav_problem(data):
    """None for a whole 16-bit stereo WAV, else what is wrong."""
    if len(data) < 44 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return f"no WAV header ({len(data)} bytes)"
    riff = int.from_bytes(data[4:8], "little")
    size = int.from_bytes(data[40:44], "little")
    if riff != len(data) - 8 or size != len(data) - 44:
        return f"header sizes {riff}, {size} for {len(data)} bytes"
    with tempfile.NamedTemporaryFile(suffix=".wav") as copy:
        copy.write(data)
        copy.flush()
        with wave.open(copy.name) as w:
            if (w.getnchannels(), w.getsampwidth(), w.getnframes()) != (2, 2, size // 4):
                return "the format chunk disagrees"
    return None


def film_problem(path):
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type",
                            "-of", "csv=p=0", path], capture_output=True, text=True, timeout=60)
    decode = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"],
                            capture_output=True, text=True, timeout=120)
    if probe.returncode != 0 or "video" not in probe.stdout.split():
        return "no video stream: " + probe.stderr.strip()
    if decode.returncode != 0 or decode.stderr:
        return "does not decode: " + decode.stderr.strip()
    return None


def writing(pid, directory):
    """True once the run has its temporary file beside the target: a named one
    (a dot file), or an unnamed one (O_TMPFILE), which only its descriptor shows."""
    if any(n.startswith(".") for n in os.listdir(directory)):
        return True
    where = os.path.realpath(directory) + "/"
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for descriptor in descriptors:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{descriptor}")
        except OSError:
            continue
        if target.startswith(where) and target.endswith(" (deleted)"):
            return True
    return False


class HostileTable:
    """Runs rows of a command against a tool in scratch directories."""

    def __init__(self, test, tool, command):
        self.test, self.tool, self.command = test, tool, command

    def make(self, directory, files):
        for name, spec in files.items():
            path = os.path.join(directory, name)
            kind = spec[0]
            if kind == "file":
                with open(path, "wb") as f:
                    f.write(spec[1])
                os.chmod(path, spec[2])
            elif kind == "link":
                os.symlink(spec[1], path)
            elif kind == "fifo":
                os.mkfifo(path)
            elif kind == "device":
                os.mknod(path, 0o644 | stat.S_IFCHR, os.makedev(spec[1], spec[2]))

    @staticmethod
    def snapshot(path):
        info = os.lstat(path)
        data = None
        if stat.S_ISREG(info.st_mode):
            with open(path, "rb") as f:
                data = f.read()
        return (stat.S_IFMT(info.st_mode), stat.S_IMODE(info.st_mode), info.st_rdev, data,
                os.readlink(path) if stat.S_ISLNK(info.st_mode) else None)

    def run_row(self, row, directory, font):
        args = [a.format(dir=directory, font=font) for a in row.args]
        limit = row.file_limit

        def limits():
            if limit:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        holder = reader = None
        drained = bytearray()
        if row.fifo_writer:
            # Opened for writing (which waits for the reader) and never written.
            holder = subprocess.Popen(["sh", "-c", f'exec sleep {10 * TIMEOUT} > "$0"',
                                       os.path.join(directory, row.fifo_writer)])
        if row.fifo_reader:
            def drain():
                with open(os.path.join(directory, row.fifo_reader), "rb") as pipe:
                    drained.extend(pipe.read())
            reader = threading.Thread(target=drain, daemon=True)
            reader.start()
        process = subprocess.Popen([self.tool, self.command, *args], cwd=directory,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=limits)
        try:
            if row.signal:
                start = time.monotonic()
                while process.poll() is None and time.monotonic() - start < TIMEOUT:
                    if row.signal_after:
                        if time.monotonic() - start >= row.signal_after:
                            break
                    elif writing(process.pid, directory):
                        time.sleep(0.2)  # well into the writing
                        break
                    time.sleep(0.02)
                process.send_signal(row.signal)
            out, err = process.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            err = b"(no end within %d s) " % TIMEOUT + err
        finally:
            if holder:
                holder.kill()
                holder.wait()
        if reader:
            reader.join(timeout=TIMEOUT)
        return process.returncode, out, err.decode(errors="replace"), bytes(drained)

    def check(self, rows, font):
        for row in rows:
            with self.test.subTest(row=row.name), tempfile.TemporaryDirectory() as directory:
                if not is_root() and any(s[0] == "device" for s in row.files.values()):
                    continue  # device nodes are made by root only
                self.make(directory, row.files)
                before = {name: self.snapshot(os.path.join(directory, name))
                          for name in os.listdir(directory)}
                status, out, err, drained = self.run_row(row, directory, font)
                where = f"{row.name}: {err!r}"
                self.test.assertEqual(status, row.status, where)
                lines = err.splitlines()
                if row.line:
                    self.test.assertEqual(len(lines), 1, where)
                    self.test.assertRegex(lines[0], "^quorvane: " + row.line, where)
                else:
                    self.test.assertEqual(err, "", where)
                made = set()
                for check in row.after:
                    made |= self.check_after(check, directory, before, out, drained, where)
                if ("stdout-wav",) not in row.after:
                    self.test.assertEqual(out, b"", where)
                # Nothing else is left: no temporary file, no file named after an option.
                self.test.assertEqual(sorted(os.listdir(directory)), sorted(set(before) | made),
                                      where)

    def check_after(self, check, directory, before, out, drained, where):
        kind = check[0]
        if kind == "stdout-wav":
            self.test.assertIsNone(wav_problem(out), where)
            return set()
        if kind == "fifo-film":
            with tempfile.NamedTemporaryFile(suffix=".mkv") as copy:
                copy.write(drained)
                copy.flush()
                self.test.assertIsNone(film_problem(copy.name), where)
            return set()
        name = check[1]
        path = os.path.join(directory, name)
        if kind == "same":
            self.test.assertEqual(self.snapshot(path), before[name], f"{name} changed; {where}")
            return set()
        if kind == "link":
            self.test.assertTrue(os.path.islink(path), f"{name} is no longer a link; {where}")
            self.test.assertEqual(os.readlink(path), check[2], where)
            return set()
        self.test.assertTrue(os.path.isfile(path), f"no file {name}; {where}")
        if kind == "wav":
            with open(path, "rb") as f:
                self.test.assertIsNone(wav_problem(f.read()), where)
        elif kind == "film":
            self.test.assertIsNone(film_problem(path), where)
        if check[2] is not None:
            self.test.assertEqual(stat.S_IMODE(os.stat(path).st_mode), check[2], where)
        return {name}


def is_root():
    return os.geteuid() == 0


SIGNALS = {name: getattr(signal, name) for name in ("SIGHUP", "SIGQUIT", "SIGPIPE", "SIGUSR1",
                                                     "SIGINT", "SIGTERM", "SIGKILL")}
