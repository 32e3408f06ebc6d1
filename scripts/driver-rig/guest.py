# SPDX-License-Identifier: GPL-3.0-or-later
"""The driver rig's machinery: the guest's initramfs, QEMU, its command console, QMP, the trace
of what the guest's serial drivers set, and the host's virtual acceptors."""

import base64
import contextlib
import gzip
import hashlib
import io
import json
import os
import re
import select
import socket
import subprocess
import threading
import time
from pathlib import Path


class RigError(Exception):
    """Something the rig itself needs failed: the run cannot go on."""


# --- The initramfs ---------------------------------------------------------------------------

def _cpio_entry(out, name, mode, data=b"", target=None):
    if target is not None:
        data = target.encode()
    encoded = name.encode() + b"\0"
    fields = [0, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0]
    out.write(b"070701" + b"".join(b"%08x" % f for f in fields) + encoded)
    out.write(b"\0" * (-(110 + len(encoded)) % 4))
    out.write(data)
    out.write(b"\0" * (-len(data) % 4))


def _shared_libraries(binary, triplet=None):
    """The libraries ldd names for a binary, and its loader, as absolute paths. For another
    architecture's binary (`triplet`, such as aarch64-linux-gnu), which this machine's ldd cannot
    run, the same from its ELF headers: its loader, and each library it needs (and those need)
    from that architecture's multiarch folders, where the guest's loader looks for them too."""
    if triplet is None:
        listing = subprocess.run(["ldd", str(binary)], check=True, capture_output=True, text=True)
        paths = []
        for line in listing.stdout.splitlines():
            match = re.search(r"(/\S+) \(0x", line)
            if match:
                paths.append(match.group(1))
        return paths

    def elf(option, path):
        return subprocess.run(["readelf", option, "-W", str(path)], check=True,
                              capture_output=True, text=True).stdout

    loader = re.search(r"program interpreter: (/\S+)\]", elf("-l", binary))
    if not loader:
        raise RigError(f"{binary} names no loader")
    folders = [Path(f"/lib/{triplet}"), Path(f"/usr/lib/{triplet}")]
    paths, queue = [loader.group(1)], [Path(binary)]
    while queue:
        for name in re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", elf("-d", queue.pop())):
            found = next((folder / name for folder in folders if (folder / name).exists()), None)
            if found is None:
                raise RigError(f"{name} ({triplet}) is not installed: scripts/install-deps.sh --arm")
            if str(found) not in paths:
                paths.append(str(found))
                queue.append(found)
    return paths


def _module_load_order(modules_dir, wanted):
    """The modules to load, each after the ones it depends on: (name, path) pairs. The package
    has no modules.dep (depmod writes it on installation), so each module's own "depends=" entry
    in its .modinfo section is read."""
    paths = {}
    for path in modules_dir.rglob("*.ko"):
        paths[path.name.removesuffix(".ko").replace("-", "_")] = path
    order = []

    def visit(name):
        key = name.replace("-", "_")
        if key not in paths:
            raise RigError(f"kernel module {name} is not in the kernel package")
        path = paths[key]
        depends = re.search(rb"\0depends=([^\0]*)\0", path.read_bytes())
        for need in (depends.group(1).decode().split(",") if depends else []):
            if need:
                visit(need)
        if (path.name.removesuffix(".ko"), path) not in order:
            order.append((path.name.removesuffix(".ko"), path))

    for name in wanted:
        visit(name)
    return order


def build_initramfs(kernel_root, tool, busybox, init_script, modules, cache_dir, triplet=None):
    """A gzip-compressed newc cpio with busybox, the tool with its libraries and loader, the
    kernel modules and /init; rebuilt only when one of them changed. `triplet` names the guest's
    architecture where it is not this machine's."""
    modules_dir = next((kernel_root / "lib/modules").iterdir())
    order = _module_load_order(modules_dir, modules)
    files = {"/bin/busybox": Path(busybox), "/bin/lirandol-cli": Path(tool)}
    for library in _shared_libraries(tool, triplet):
        files[library] = Path(library)
    for name, path in order:
        files[f"/lib/modules/{name}.ko"] = path
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + files[name].read_bytes())
    digest.update(Path(init_script).read_bytes())
    # One cached image per architecture: a run of the other one keeps this one's.
    stem = "initramfs" if triplet is None else f"initramfs-{triplet}"
    image = cache_dir / f"{stem}-{digest.hexdigest()[:16]}.cpio.gz"
    if image.exists():
        return image
    buffer = io.BytesIO()
    directories = set()
    for name in sorted(files):
        parent = os.path.dirname(name)
        while parent not in ("", "/"):
            directories.add(parent)
            parent = os.path.dirname(parent)
    for directory in sorted(directories | {"/dev", "/proc", "/sys", "/tmp"}):
        _cpio_entry(buffer, directory.lstrip("/"), 0o040755)
    for name in sorted(files):
        _cpio_entry(buffer, name.lstrip("/"), 0o100755, files[name].resolve().read_bytes())
    _cpio_entry(buffer, "lib/modules/load-order", 0o100644,
                "".join(f"{name}\n" for name, _ in order).encode())
    _cpio_entry(buffer, "init", 0o100755, Path(init_script).read_bytes())
    _cpio_entry(buffer, "TRAILER!!!", 0)
    cache_dir.mkdir(parents=True, exist_ok=True)
    for old in cache_dir.glob(f"{stem}-*.cpio.gz"):
        if re.fullmatch(r"[0-9a-f]{16}", old.name[len(stem) + 1:-len(".cpio.gz")]):
            old.unlink()
    partial = image.with_suffix(".partial")
    partial.write_bytes(gzip.compress(buffer.getvalue(), 9))
    partial.rename(image)
    return image


# --- The trace of what the guest's drivers set -----------------------------------------------

MCR_DTR, MCR_RTS = 0x01, 0x02
FTDI_SET_MODEM_CONTROL = 0x4001  # vendor request out, SIO_SET_MODEM_CTRL
FTDI_DTR, FTDI_RTS = 0x01, 0x02


class LineEvent:
    """One thing a driver did to a port: kind is "settings" (baud, parity, data bits, stop bits),
    "lines" (dtr, rts: the levels after the change) or "byte" (a byte the UART sent)."""

    def __init__(self, port, kind, **values):
        self.port, self.kind, self.values = port, kind, values

    def __repr__(self):
        return f"{self.port}:{self.kind}{self.values}"


class _LogFollower(threading.Thread):
    """Follows a log file as it grows and turns its lines into LineEvents; every modem-line
    change is passed to on_lines(port, dtr, rts)."""

    def __init__(self, path, on_lines):
        super().__init__(daemon=True)
        self.path, self.on_lines = Path(path), on_lines
        self.events = []
        self.failures = []  # what on_lines raised
        self.lock = threading.Lock()
        self.stopping = False

    def mark(self):
        with self.lock:
            return len(self.events)

    def since(self, mark, port=None):
        with self.lock:
            return [e for e in self.events[mark:] if port is None or e.port == port]

    def _add(self, event):
        with self.lock:
            self.events.append(event)
        if event.kind == "lines":
            try:
                self.on_lines(event.port, event.values["dtr"], event.values["rts"])
            except Exception as failure:  # noqa: BLE001 - the follower must outlive it
                self.failures.append(f"{event}: {failure}")

    def _line(self, line):
        raise NotImplementedError

    def run(self):
        while not self.path.exists() and not self.stopping:
            time.sleep(0.01)
        with open(self.path, "r", errors="replace") as log:
            partial = ""
            while not self.stopping:
                chunk = log.read()
                if not chunk:
                    time.sleep(0.005)
                    continue
                lines = (partial + chunk).split("\n")
                partial = lines.pop()
                for line in lines:
                    try:
                        self._line(line)
                    except (KeyError, AttributeError, IndexError, ValueError):
                        pass  # a line of another form: not one the rig reads


class TraceFollower(_LogFollower):
    """QEMU's trace as LineEvents for ttyS1 (the second 16550: after boot the only UART the
    guest writes to, as ttyS0 stays quiet) and ttyUSB0 (the FTDI adapter)."""

    _EVENT = re.compile(r"(?:\d+@[\d.]+:)?(\w+) (.*)")

    def __init__(self, path, on_lines):
        super().__init__(path, on_lines)
        self.uart = {"lcr": 0, "mcr": 0}
        self.ftdi = {"dtr": False, "rts": False}
        self.ftdi_settings = {"baud": None, "parity": None, "data": None, "stop": None}

    def _line(self, line):
        match = self._EVENT.match(line)
        if match:
            self._handle(match.group(1), match.group(2))

    def _handle(self, name, text):
        fields = dict(re.findall(r"([a-z_]+)[ =]+(0x[0-9a-fA-F]+|-?\d+|[A-Z])\b", text))
        number = lambda key: int(fields[key], 0)  # noqa: E731
        if name == "serial_write":
            address, value = number("addr"), number("val" if "val" in fields else "value")
            if address == 3:
                self.uart["lcr"] = value
            elif address == 4:
                before = self.uart["mcr"]
                self.uart["mcr"] = value
                if (before ^ value) & (MCR_DTR | MCR_RTS):
                    self._add(LineEvent("ttyS1", "lines", dtr=bool(value & MCR_DTR),
                                        rts=bool(value & MCR_RTS)))
            elif address == 0 and not self.uart["lcr"] & 0x80:
                self._add(LineEvent("ttyS1", "byte", value=value))
        elif name == "serial_update_parameters":
            values = re.search(r"baudrate=(\d+) parity='?(\w)'? data=(\d+) stop=(\d+)", text)
            self._add(LineEvent("ttyS1", "settings", baud=int(values.group(1)),
                                parity=values.group(2), data=int(values.group(3)),
                                stop=int(values.group(4))))
        elif name == "usb_serial_handle_control":
            request, value = self._control(text)
            if request == FTDI_SET_MODEM_CONTROL:
                mask, levels = value >> 8, value & 0xFF
                before = dict(self.ftdi)
                if mask & FTDI_DTR:
                    self.ftdi["dtr"] = bool(levels & FTDI_DTR)
                if mask & FTDI_RTS:
                    self.ftdi["rts"] = bool(levels & FTDI_RTS)
                if self.ftdi != before:
                    self._add(LineEvent("ttyUSB0", "lines", **self.ftdi))
        elif name == "usb_serial_reset" and self.ftdi != {"dtr": False, "rts": False}:
            # A reset adapter (plugged in again) starts with its lines low.
            self.ftdi = {"dtr": False, "rts": False}
            self._add(LineEvent("ttyUSB0", "lines", **self.ftdi))
        elif name == "usb_serial_set_baud":
            self.ftdi_settings["baud"] = int(re.search(r"(\d+)\s*$", text).group(1))
            self._add(LineEvent("ttyUSB0", "settings", **self.ftdi_settings))
        elif name == "usb_serial_set_data":
            values = re.search(r"parity (\w), data bits (\d+), stop bits (\d+)", text)
            self.ftdi_settings.update(parity=values.group(1), data=int(values.group(2)),
                                      stop=int(values.group(3)))
            self._add(LineEvent("ttyUSB0", "settings", **self.ftdi_settings))

    @staticmethod
    def _control(text):
        numbers = re.findall(r"0x[0-9a-fA-F]+", text)
        return int(numbers[-2], 16), int(numbers[-1], 16)


class ChipFollower(_LogFollower):
    """The emulated USB-serial chips' event log (lirandol-rig-usb) as LineEvents, each with the
    time it happened ("at", seconds on the monotonic clock): "settings", "lines", "byte" (a
    byte that has arrived at the far end of the chip's line, at the end of its stop bit),
    "request" (a vendor or class request the driver sent), "purged" (bytes a purge dropped from
    the transmit FIFO), "plugged", "unplugged" and "reset"."""

    def _line(self, line):
        fields = line.split()
        if len(fields) < 3:
            return
        at, chip, kind, rest = int(fields[0]) / 1e9, fields[1], fields[2], fields[3:]
        if kind == "settings":
            self._add(LineEvent(chip, kind, at=at, baud=round(float(rest[0])), parity=rest[1],
                                data=int(rest[2]), stop=float(rest[3])))
        elif kind == "lines":
            self._add(LineEvent(chip, kind, at=at, dtr=rest[0] == "1", rts=rest[1] == "1"))
        elif kind == "byte":
            self._add(LineEvent(chip, kind, at=at, value=int(rest[0], 16)))
        elif kind == "request":
            self._add(LineEvent(chip, kind, at=at, text=" ".join(rest)))
        elif kind == "purged":
            self._add(LineEvent(chip, kind, at=at, count=int(rest[0])))
        else:
            self._add(LineEvent(chip, kind, at=at))


class LineCommandProcess:
    """A helper program of the rig that takes one command a line on its standard input and
    answers each with one line ("ok ..." or what went wrong)."""

    def __init__(self, argv):
        self.process = subprocess.Popen([str(a) for a in argv], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)

    def ask(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def close(self):
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.close()
            self.process.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()


class UsbChips(LineCommandProcess):
    """lirandol-rig-usb: the emulated USB-serial chips, each a usbredir device on a unix socket
    (QEMU connects to it) with its line on another (the acceptor connects to that)."""

    def __init__(self, program, work, chips):
        self.work = Path(work)
        self.log = self.work / "chips.log"
        self.redir = {name: self.work / f"{name}.redir" for name in chips}
        self.lines = {name: self.work / f"{name}.line" for name in chips}
        self.dtr = {name: self.work / f"{name}.dtr" for name in chips}
        super().__init__([program, self.log])
        for name, kind in chips.items():
            self.command(f"chip {name} {kind} {self.redir[name]} {self.lines[name]} "
                         f"{self.dtr[name]}")

    def command(self, text):
        answer = self.ask(text)
        if not answer.startswith("ok"):
            raise RigError(f"usb chips: {text}: {answer or 'no answer'}")
        return answer[2:].strip()



# --- The host's virtual acceptors ------------------------------------------------------------

class Acceptors(LineCommandProcess):
    """lirandol-rig-acceptors, one acceptor per port on its QEMU socket (or an emulated chip's
    line). A port in `dtr` has a socket that tells the acceptor the far end's DTR itself."""

    def __init__(self, program, sockets, dtr=None):
        self.sockets, self.dtr = sockets, dict(dtr or {})
        super().__init__([program])
        self.lock = threading.Lock()

    def command(self, text, check=True):
        with self.lock:
            answer = self.ask(text)
        if check and not answer.startswith("ok"):
            raise RigError(f"acceptors: {text}: {answer or 'no answer'}")
        return answer[2:].strip()

    def fresh(self, port, silent=False):
        """A new acceptor on the port: nothing received, memory empty."""
        self.command(f"connect {port} {self.sockets[port]} {self.dtr.get(port, '')}".rstrip())
        if silent:
            self.command(f"silent {port} 1")

    def report(self, port):
        report = dict(field.split("=", 1) for field in self.command(f"report {port}").split())
        for key in ("opens", "closes", "replies", "frames", "writes", "blockends", "skipped"):
            report[key] = int(report[key])
        for key in ("open", "vanished", "image"):
            report[key] = report[key] == "1"
        report["received"] = b"" if report["received"] == "-" else bytes.fromhex(report["received"])
        return report



# --- QEMU ------------------------------------------------------------------------------------

def _connect(path, deadline):
    while True:
        try:
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            connection.connect(str(path))
            return connection
        except (FileNotFoundError, ConnectionRefusedError):
            connection.close()
            if time.monotonic() > deadline:
                raise RigError(f"QEMU never opened {path}")
            time.sleep(0.02)


# What the guest is made of on each architecture: QEMU, its machine and the kernel's console,
# and whether there is a 16550 for the acceptor's ttyS1 (the arm64 virt machine has a PL011
# only, which is the boot console).
MACHINES = {
    "amd64": {"qemu": ["qemu-system-x86_64", "-machine", "pc"], "console": "ttyS0",
              "memory": "256", "uart": True},
    "arm64": {"qemu": ["qemu-system-aarch64", "-machine", "virt", "-cpu", "cortex-a53"],
              "console": "ttyAMA0", "memory": "512", "uart": False},
}


class Guest:
    """The QEMU guest: TCG, the boot console on ttyS0 (a file; ttyAMA0 on arm64), the
    acceptors' 16550 as ttyS1 (amd64 only) and FTDI adapter on qemu-xhci as ttyUSB0 (unix
    sockets), the emulated USB-serial chips as usb-redir devices on the same controller (QEMU
    connects to each chip's socket), the command console on virtio (hvc0), QMP, and the trace of
    the serial devices."""

    ADAPTER = ["driver=usb-serial", "id=adapter", "bus=xhci.0", "chardev=usbserial",
               "always-plugged=on"]

    def __init__(self, kernel, initramfs, work, chips, arch="amd64"):
        self.work = Path(work)
        self.chips = dict(chips)  # device id: the chip's usbredir socket
        machine = MACHINES[arch]
        ports = ("ttyS1", "ttyUSB0") if machine["uart"] else ("ttyUSB0",)
        self.sockets = {name: self.work / f"{name}.sock" for name in ports}
        self.trace = self.work / "trace.log"
        self.boot_log = self.work / "boot.log"
        uart = [
            "-chardev", f"socket,id=uart,path={self.work / 'ttyS1.sock'},server=on,wait=off",
            "-serial", "chardev:uart",
        ] if machine["uart"] else []
        command = [
            *machine["qemu"], "-accel", "tcg", "-m", machine["memory"], "-smp", "1",
            "-display", "none", "-monitor", "none", "-no-reboot", "-nodefaults",
            "-kernel", str(kernel), "-initrd", str(initramfs),
            "-append", f"console={machine['console']} panic=-1 loglevel=4 printk.time=1",
            "-serial", f"file:{self.boot_log}",
            *uart,
            # Full-speed devices take USB 2 ports: one for each chip and the FTDI adapter.
            "-device", f"qemu-xhci,id=xhci,p2={len(self.chips) + 2},p3=1",
            "-chardev", f"socket,id=usbserial,path={self.sockets['ttyUSB0']},server=on,wait=off",
            "-device", ",".join(["usb-serial"] + self.ADAPTER[1:]),
            *[argument for name, path in self.chips.items() for argument in (
                "-chardev", f"socket,id={name}-chardev,path={path}",
                "-device", f"usb-redir,id={name},chardev={name}-chardev,bus=xhci.0")],
            "-chardev", f"socket,id=commands,path={self.work / 'commands.sock'},server=on,wait=off",
            "-device", "virtio-serial-pci", "-device", "virtconsole,chardev=commands",
            "-qmp", f"unix:{self.work / 'qmp.sock'},server=on,wait=off",
            "-trace", "serial_write", "-trace", "serial_update_parameters",
            "-trace", "usb_serial_*", "-D", str(self.trace),
        ]
        self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                     stdout=open(self.work / "qemu.out", "wb"),
                                     stderr=subprocess.STDOUT)
        self.next_id = 0
        self.pending = {}
        self.buffer = b""
        self.other_lines = []  # what the console said that answers no command
        self.qmp_events = []
        deadline = time.monotonic() + 10
        self.console = _connect(self.work / "commands.sock", deadline)
        self.qmp = _connect(self.work / "qmp.sock", deadline)
        self.qmp_file = self.qmp.makefile("rwb", buffering=0)
        self._qmp_read()  # the greeting
        self.qmp_command("qmp_capabilities")

    def wait_ready(self, timeout):
        started = time.monotonic()
        while b"rig-ready" not in self.other_lines:
            if self.qemu.poll() is not None:
                raise RigError(f"QEMU ended with status {self.qemu.returncode} "
                               f"during boot:\n{self.boot_tail()}")
            if time.monotonic() - started > timeout:
                raise RigError(f"the guest did not come up in {timeout} s:\n{self.boot_tail()}")
            self._read_console(0.1)
        return time.monotonic() - started

    def boot_tail(self):
        text = self.boot_log.read_text(errors="replace") if self.boot_log.exists() else ""
        return "\n".join(text.splitlines()[-25:])

    def _read_console(self, timeout):
        ready, _, _ = select.select([self.console], [], [], timeout)
        if ready:
            data = self.console.recv(65536)
            if not data:
                raise RigError("the guest's command console closed")
            self.buffer += data
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            fields = line.strip().split(b" ")
            if len(fields) == 5 and fields[0] == b"@@done":
                decode = lambda f: "" if f == b"-" else base64.b64decode(f).decode(errors="replace")  # noqa: E731
                self.pending[int(fields[1])] = (int(fields[2]), decode(fields[3]),
                                                decode(fields[4]), time.monotonic())
            else:
                self.other_lines.append(line.strip())

    def start(self, command):
        """Sends a command line to the guest's shell; returns its handle for finish."""
        self.next_id += 1
        text = base64.b64encode(command.encode()).decode()
        self.console.sendall(f"{self.next_id} {text}\n".encode())
        return self.next_id, time.monotonic()

    def finish(self, handle, timeout=60):
        """(status, stdout, stderr, seconds from start, time it ended) of a started command."""
        ident, started = handle
        while ident not in self.pending:
            if self.qemu.poll() is not None:
                raise RigError(f"QEMU ended with status {self.qemu.returncode}")
            if time.monotonic() - started > timeout:
                raise RigError(f"the guest did not finish {ident} in {timeout} s")
            self._read_console(0.05)
        status, out, err, ended = self.pending.pop(ident)
        return status, out, err, ended - started, ended

    def finished(self, handle):
        self._read_console(0)
        return handle[0] in self.pending

    def run(self, command, timeout=60):
        return self.finish(self.start(command), timeout)[:4]

    def _qmp_read(self):
        line = self.qmp_file.readline()
        if not line:
            raise RigError("QMP closed")
        return json.loads(line)

    def qmp_command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.qmp_file.write(json.dumps(message).encode() + b"\n")
        while True:
            answer = self._qmp_read()
            if "event" in answer:
                self.qmp_events.append(answer)
                continue
            if "error" in answer:
                raise RigError(f"QMP {name}: {answer['error']}")
            return answer.get("return")

    def wait_qmp_event(self, name, timeout):
        deadline = time.monotonic() + timeout
        while True:
            for event in self.qmp_events:
                if event["event"] == name:
                    self.qmp_events.remove(event)
                    return event
            left = deadline - time.monotonic()
            if left <= 0:
                raise RigError(f"no QMP event {name} in {timeout} s")
            ready, _, _ = select.select([self.qmp], [], [], left)
            if ready:
                self.qmp_events.append(self._qmp_read())

    def unplug_adapter(self):
        self.qmp_command("device_del", id="adapter")

    def plug_adapter(self):
        arguments = dict(field.split("=", 1) for field in self.ADAPTER)
        arguments["always-plugged"] = True
        self.qmp_command("device_add", **arguments)

    def unplug_chip(self, name):
        """Pulls an emulated chip out: the usb-redir device goes, and its character device with
        it."""
        self.qmp_command("device_del", id=name)

    def plug_chip(self, name):
        """Plugs an emulated chip back in: a new connection to its socket, a new usb-redir."""
        with contextlib.suppress(RigError):  # gone with its device already
            self.qmp_command("chardev-remove", id=f"{name}-chardev")
        self.qmp_command("chardev-add", id=f"{name}-chardev", backend={
            "type": "socket", "data": {"server": False, "addr": {
                "type": "unix", "data": {"path": str(self.chips[name])}}}})
        self.qmp_command("device_add", driver="usb-redir", id=name, chardev=f"{name}-chardev",
                         bus="xhci.0")

    def stop(self):
        try:
            self.qmp_command("quit")
        except (RigError, OSError):
            pass
        try:
            self.qemu.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.qemu.kill()
            self.qemu.wait()
