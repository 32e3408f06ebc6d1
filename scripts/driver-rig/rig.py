# SPDX-License-Identifier: GPL-3.0-or-later
"""The driver rig: lirandol-cli in a QEMU guest against the kernel's real 8250 driver (ttyS1),
ftdi_sio driver (ttyUSB0) and the ch341, pl2303, cp210x and cdc_acm drivers on emulated
USB-serial chips (lirandol-rig-usb, plugged in through usb-redir), with the host's virtual
acceptors on the far ends and the adapters pulled out and plugged back over QMP. Prints a table
of what it checked; exits 1 if any check failed, 2 if the rig itself could not run.

A check is a function decorated with @check("what it shows"): it gets the Rig, raises
CheckFailed (or fails an assert) to fail, and returns a short note for the table. A check that
needs the 16550 (ttyS1) says so with uart=True, and a chip's checks name their chip: the arm64
guest (--arch arm64) has no 16550 and carries only the chips of ARM64_CHIPS.

How an acceptor knows that its port was opened: a socket carries no modem lines, so the rig
reads QEMU's trace of what the guest's driver did and tells the acceptor "open" when the driver
raised DTR and "closed" when it dropped it; an emulated chip tells its acceptor itself, on a
socket of its own. The acceptor replies 50 ms after each open, as the
device does, and never otherwise: a reply comes only where the tool opened the port."""

import argparse
import contextlib
import json
import random
import re
import subprocess
import sys
import time
import traceback
from pathlib import Path

from guest import (Acceptors, ChipFollower, Guest, RigError, TraceFollower, UsbChips,
                   build_initramfs)

PORTS = ("ttyS1", "ttyUSB0")
MODULES = ["usb-common", "usbcore", "xhci-hcd", "xhci-pci", "usbserial", "ftdi_sio", "ch341",
           "pl2303", "cp210x", "cdc-acm", "virtio_pci", "virtio_console"]
# The kernel options the guest needs as modules, and the modules' files.
KERNEL_OPTIONS = ["CONFIG_USB_SERIAL", "CONFIG_USB_SERIAL_FTDI_SIO", "CONFIG_USB_SERIAL_CH341",
                  "CONFIG_USB_SERIAL_PL2303", "CONFIG_USB_SERIAL_CP210X", "CONFIG_USB_ACM"]
TOOL = "/bin/lirandol-cli"
WRITE_ERROR, READ_ERROR = "Ошибка записи в порт", "Ошибка чтения из порта"
BUSY = "Порт занят другой программой"
KERNEL_TROUBLE = ("Oops", "WARNING:", "BUG:", "Call Trace", "general protection", "list_del")
PORT_WAIT = 60  # seconds the guest has to show every port before the first check


def line_error(tty):
    """An unplug's error line: the port, our message, the system's reason in brackets (in
    whatever language it comes), how far the run got and what to do next."""
    return re.compile(rf"{tty}: ({WRITE_ERROR}|{READ_ERROR})(?: \(.+\))?: записано [0-9]+ из "
                      rf"187 кадров\. Проверьте кабель и прошейте снова\.")


class Chip:
    """An emulated USB-serial chip: the driver that binds it (its name in the rig, its device
    id in QEMU and its acceptor's name), the name the driver has in sysfs, and what `ports -v`
    shows of its descriptors (no serial number: the chip has none)."""

    def __init__(self, driver, sysfs_driver, ids, product, serial):
        self.driver, self.sysfs_driver = driver, sysfs_driver
        self.ids, self.product, self.serial = ids, product, serial


CHIPS = [
    Chip("ch341", "ch341-uart", "1A86:7523", "USB Serial", None),
    Chip("pl2303", "pl2303", "067B:2303", "USB-Serial Controller", None),
    Chip("cp210x", "cp210x", "10C4:EA60", "CP2102 USB to UART Bridge Controller", "0001"),
    Chip("cdc_acm", "cdc_acm", "0483:5740", "STM32 Virtual ComPort", "00000000001A"),
]


class CheckFailed(Exception):
    pass


# The chips of the arm64 guest: with ftdi_sio, the drivers of the adapters a board's bench has.
ARM64_CHIPS = ("ch341", "cp210x")

CHECKS = []  # (name, function, what it needs: "uart" and the chips' drivers)


def check(name, uart=False, chip=None):
    def register(function):
        CHECKS.append((name, function, ({"uart"} if uart else set()) | ({chip} if chip else set())))
        return function
    return register


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


# A guest shell function: the tty (ttyUSB*, ttyACM*) whose device the sysfs driver $1 drives.
FIND_TTY = ("find_tty() { for t in /sys/class/tty/ttyUSB* /sys/class/tty/ttyACM*; do "
            "[ -e \"$t/device/driver\" ] || continue; "
            "[ \"$(basename \"$(readlink \"$t/device/driver\")\")\" = \"$1\" ] && "
            "[ -c \"/dev/${t##*/}\" ] && { echo \"${t##*/}\"; return 0; }; done; return 1; }; ")


class Rig:
    def __init__(self, guest, acceptors, trace, chip_events, image, chips, uart):
        self.guest, self.acceptors, self.trace, self.image = guest, acceptors, trace, image
        self.chip_events = chip_events
        self.chips, self.uart = chips, uart  # the guest's chips, and whether it has ttyS1
        self.ttys = {}  # chip driver: its tty in the guest now
        self.runs = {}  # chip driver: the chip's events of each whole run through it

    def wait_for_tty(self, driver, present=True, timeout=10):
        """Waits in the guest until the driver has a tty (returns its name), or has none."""
        wanted = f"find_tty {driver} >/tmp/tty" if present else f"! find_tty {driver} >/dev/null"
        status, out, _, _ = self.guest.run(
            f"{FIND_TTY}i=0; until {wanted} || [ $i -ge {timeout * 20} ]; do sleep 0.05; "
            f"i=$((i+1)); done; {wanted} && cat /tmp/tty 2>/dev/null", timeout + 10)
        return out.strip() if status == 0 else None

    def wait_for_ports(self, timeout=PORT_WAIT):
        """Waits until every port the checks use is there: ttyS1 (where there is a 16550), the
        FTDI adapter as ttyUSB0 and a tty for each chip. A loaded machine can take a while to
        enumerate them."""
        started = time.monotonic()
        missing = []
        if self.uart:
            status, _, _, _ = self.guest.run(
                f"i=0; until [ -c /dev/ttyS1 ] || [ $i -ge {timeout * 20} ]; do sleep 0.05; "
                "i=$((i+1)); done; [ -c /dev/ttyS1 ]", timeout + 10)
            missing = [] if status == 0 else ["ttyS1"]
        ftdi = self.wait_for_tty("ftdi_sio", timeout=max(1, int(timeout - (time.monotonic() - started))))
        if ftdi != "ttyUSB0":
            missing.append(f"the FTDI adapter as ttyUSB0 (it is {ftdi or 'not there'})")
        for chip in self.chips:
            left = max(1, int(timeout - (time.monotonic() - started)))
            self.ttys[chip.driver] = self.wait_for_tty(chip.sysfs_driver, timeout=left)
            if self.ttys[chip.driver] is None:
                missing.append(f"a {chip.driver} port")
        if missing:
            _, listing, _, _ = self.guest.run("ls /dev | grep -E '^tty(S|USB|ACM)'; "
                                              "dmesg | grep -iE 'usb|tty' | tail -n 15")
            raise RigError(f"after {timeout} s the guest still lacks {', '.join(missing)}:\n"
                           f"{listing.strip()}")
        return time.monotonic() - started

    def chip_tty(self, chip):
        return self.ttys[chip.driver]

    @contextlib.contextmanager
    def chip_pulled(self, chip):
        """Pulls the chip out for the body; plugs it back and waits for its tty, whatever the
        body did."""
        self.guest.unplug_chip(chip.driver)
        try:
            yield
        finally:
            self.guest.wait_qmp_event("DEVICE_DELETED", 10)
            expect(self.wait_for_tty(chip.sysfs_driver, present=False) is not None,
                   f"{chip.driver}: its tty stayed after the unplug")
            self.guest.plug_chip(chip.driver)
            tty = self.wait_for_tty(chip.sysfs_driver)
            expect(tty is not None, f"{chip.driver}: no tty in 10 s after the plug-back")
            self.ttys[chip.driver] = tty

    def tool(self, arguments, timeout=60):
        """Runs lirandol-cli in the guest: (status, stdout, stderr, seconds)."""
        return self.guest.run(f"{TOOL} {arguments}", timeout)

    def fresh(self, *ports, silent=()):
        for port in ports:
            self.acceptors.fresh(port, silent=port in silent)

    def settle(self):
        """Lets the trace catch up with what the guest has done."""
        time.sleep(0.3)

    def kernel_trouble(self):
        """The kernel log's lines that tell of an oops or a warning, and how many lines it has."""
        _, log, _, _ = self.guest.run("dmesg")
        lines = log.splitlines()
        return [line for line in lines if any(t in line for t in KERNEL_TROUBLE)], len(lines)

    def wait_for_adapter(self, present, timeout=10):
        """Waits in the guest until /dev/ttyUSB0 is there (or gone)."""
        wanted = "-e /dev/ttyUSB0" if present else "! -e /dev/ttyUSB0"
        status, _, _, _ = self.guest.run(
            f"i=0; until [ {wanted} ] || [ $i -ge {timeout * 20} ]; do sleep 0.05; "
            f"i=$((i+1)); done; [ {wanted} ]", timeout + 10)
        expect(status == 0, f"ttyUSB0 {'did not come back' if present else 'stayed'}"
                            f" in {timeout} s")

    @contextlib.contextmanager
    def adapter_pulled(self):
        """Pulls the adapter out for the body; plugs it back and waits for ttyUSB0, whatever
        the body did."""
        self.guest.unplug_adapter()
        try:
            yield
        finally:
            self.guest.wait_qmp_event("DEVICE_DELETED", 10)
            self.wait_for_adapter(present=False)
            self.guest.plug_adapter()
            self.wait_for_adapter(present=True)

    def run_and_check_image(self, port):
        """program --port on a fresh acceptor; returns the trace events of the run."""
        self.fresh(port)
        mark = self.trace.mark()
        # The run alone (no probe before it), so that the line's events after the mark are the
        # run's.
        status, out, err, _ = self.tool(f"program --no-probe --port {port}")
        expect(status == 0, f"program --port {port}: status {status}: {err.strip()}")
        self.settle()
        report = self.acceptors.report(port)
        expect(report["received"] == self.image,
               f"{port}: received {len(report['received'])} bytes, not the image")
        expect(report["image"], f"{port}: memory does not hold the image")
        return self.trace.since(mark, port), report


def said(report):
    """An acceptor's report in short, for a failure's message."""
    return (f"{len(report['received'])} bytes, {report['frames']} frames, opened "
            f"{report['opens']} and closed {report['closes']} times, open {report['open']}, "
            f"vanished {report['vanished']}")


def lines_at(events):
    """(dtr, rts) after each modem-line change, in order."""
    return [(e.values["dtr"], e.values["rts"]) for e in events if e.kind == "lines"]


def check_line_use(port, events):
    settings = [e.values for e in events if e.kind == "settings"]
    expect(settings, f"{port}: no line settings in the trace")
    last = settings[-1]
    expect((last["baud"], last["parity"], last["data"], last["stop"]) == (9600, "N", 8, 1),
           f"{port}: line set to {last}, not 9600 8N1")
    levels = lines_at(events)
    expect((True, True) in levels, f"{port}: DTR and RTS were never both raised: {levels}")
    raised = levels.index((True, True))
    drop = levels[raised + 1:]
    # Dropped at the end, DTR first: DTR low while RTS is still high, then both low.
    expect(drop[-2:] == [(False, True), (False, False)],
           f"{port}: lines at the end {drop}, not DTR then RTS dropped")
    bytes_sent = [e.values["value"] for e in events if e.kind == "byte"]
    if bytes_sent:
        # The UART's trace shows the bytes too: all of them went out before DTR dropped.
        kinds = [(e.kind, e.values.get("dtr")) for e in events if e.kind in ("byte", "lines")]
        last_byte = max(i for i, (kind, _) in enumerate(kinds) if kind == "byte")
        dropped = next(i for i, k in enumerate(kinds) if i > last_byte or k == ("lines", False))
        expect(dropped > last_byte, f"{port}: DTR dropped before the last byte went out")
    return f"{last['baud']} {last['data']}{last['parity']}{last['stop']}, DTR/RTS up, DTR then RTS down" + (
        f", {len(bytes_sent)} bytes through the UART" if bytes_sent else "")


# --- The checks ------------------------------------------------------------------------------

@check("ports: ttyS0, ttyS1, ttyUSB0 and each chip's port, no UART-less ttyS", uart=True)
def ports(rig):
    status, out, err, _ = rig.tool("ports")
    names = out.split()
    expect(status == 0, f"status {status}: {err.strip()}")
    wanted = ["ttyS0", "ttyS1", "ttyUSB0"] + [rig.chip_tty(c) for c in CHIPS]
    expect(sorted(names) == sorted(wanted), f"listed {names}, not {wanted}")
    _, present, _, _ = rig.guest.run("ls /dev | grep '^ttyS'")
    return f"{' '.join(names)} (of /dev: {' '.join(present.split())})"


@check("ports -v: the FTDI adapter as 0403:6001, the 16550 by its UART", uart=True)
def ports_verbose(rig):
    status, out, err, _ = rig.tool("ports -v")
    expect(status == 0, f"status {status}: {err.strip()}")
    blocks = {}
    for line in out.splitlines():
        if line.startswith("    "):
            blocks[name].append(" ".join(line.split()))
        else:
            name = line
            blocks[name] = []
    usb = " ".join(blocks.get("ttyUSB0", []))
    uart = " ".join(blocks.get("ttyS1", []))
    expect("USB VID:PID=0403:6001" in usb, f"ttyUSB0: {usb!r}")
    expect("16550A UART" in uart, f"ttyS1: {uart!r}")
    return f"ttyUSB0: {usb}; ttyS1: {uart}"


for _where in PORTS:
    def _find_on(rig, where=_where):
        rig.fresh(*PORTS, silent=[p for p in PORTS if p != where])
        status, out, err, seconds = rig.tool("find --ports ttyS1,ttyUSB0")
        expect(status == 0 and out.split()[-1:] == [f"{where}...Ok"],
               f"status {status}, said {out.split()}: {err.strip()}")
        return f"{out.split()[-1]} in {seconds:.1f} s"
    check(f"find --ports ttyS1,ttyUSB0: acceptor on {_where}", uart=True)(_find_on)


@check("find: both silent, Не найден in about 2 s", uart=True)
def find_none(rig):
    rig.fresh(*PORTS, silent=PORTS)
    status, out, err, seconds = rig.tool("find --ports ttyS1,ttyUSB0")
    expect(status == 1 and "Не найден" in out, f"status {status}, said {out!r} {err!r}")
    expect(1.5 <= seconds <= 4.0, f"took {seconds:.1f} s")
    for port in PORTS:
        report = rig.acceptors.report(port)
        expect(report["opens"] >= 1, f"{port} was never opened")
    return f"Не найден in {seconds:.1f} s"


for _where in PORTS:
    def _program(rig, where=_where):
        events, _ = rig.run_and_check_image(where)
        return f"935 bytes in order, memory = image; {check_line_use(where, events)}"
    check(f"program --port {_where}: image, 9600 8N1, DTR/RTS", uart=_where == "ttyS1")(_program)


@check("program --all over ttyS1 and ttyUSB0", uart=True)
def program_all(rig):
    rig.fresh(*PORTS)
    status, out, err, seconds = rig.tool("program --all --ports ttyS1,ttyUSB0", timeout=90)
    expect(status == 0, f"status {status}: {out.strip()} {err.strip()}")
    rig.settle()
    for port in PORTS:
        report = rig.acceptors.report(port)
        expect(report["received"] == rig.image and report["image"], f"{port}: not programmed")
    return f"both programmed in {seconds:.1f} s"


def unplug_during_run(rig, attempt, rng, port="ttyUSB0", tty="ttyUSB0", pulled=None):
    """A run on a fresh acceptor behind `port` (the guest's `tty`), the adapter pulled out
    (`pulled`, a context manager that plugs it back) at a random frame: (seconds from the unplug
    to the end of the run, frames that arrived, which error it was)."""
    rig.fresh(port)
    at_frame = rng.randint(1, 185)
    handle = rig.guest.start(f"{TOOL} program --port {tty}")
    deadline = time.monotonic() + 30
    while rig.acceptors.report(port)["frames"] < at_frame:
        if rig.guest.finished(handle) or time.monotonic() > deadline:
            status, out, err, _, _ = rig.guest.finish(handle, timeout=30)
            raise CheckFailed(f"run {attempt}: frame {at_frame} never came; the run ended "
                              f"{status}: {(out + err).strip()!r}")
        time.sleep(0.01)
    with (pulled or rig.adapter_pulled)():
        unplugged = time.monotonic()
        status, out, err, _, ended = rig.guest.finish(handle, timeout=30)
    after = ended - unplugged
    report = rig.acceptors.report(port)
    got = report["received"]
    message = err.strip().splitlines()[-1] if err.strip() else ""
    expect(status == 3, f"run {attempt}: status {status}, said {err.strip()!r}")
    # The tool names the port, then our message, then the system's own reason in brackets.
    said = line_error(tty).fullmatch(message)
    expect(said is not None, f"run {attempt}: said {message!r}")
    expect(after <= 2.0, f"run {attempt}: ended {after:.2f} s after the unplug")
    expect(rig.image.startswith(got) and len(got) < len(rig.image),
           f"run {attempt}: {len(got)} bytes, not a prefix of the image")
    return after, len(got) // 5, said.group(1)


def unplug_summary(rig, results):
    trouble, logged = rig.kernel_trouble()
    expect(not trouble, f"kernel log: {trouble[:3]}")
    worst = max(after for after, _, _ in results)
    frames = ",".join(str(f) for _, f, _ in results)
    kinds = sorted({kind for _, _, kind in results})
    return (f"exit 3 within {worst:.2f} s each ({'; '.join(kinds)}), exact prefixes of "
            f"{frames} frames; kernel log ({logged} lines) clean")


@check("hot-unplug at a random moment of a run, 10 times")
def hot_unplug(rig):
    rng = random.Random(rig.seed)
    return unplug_summary(rig, [unplug_during_run(rig, attempt, rng) for attempt in range(1, 11)])


@check("after replug: search and run on ttyUSB0")
def after_replug(rig):
    rig.fresh("ttyUSB0")
    status, out, err, seconds = rig.tool("program --ports ttyUSB0")
    expect(status == 0 and "ttyUSB0...Ok" in out, f"status {status}: {out!r} {err!r}")
    rig.settle()
    report = rig.acceptors.report("ttyUSB0")
    expect(report["received"] == rig.image and report["image"], "not programmed")
    return f"found and programmed in {seconds:.1f} s"


@check("hot-unplug during a search")
def unplug_during_search(rig):
    rig.fresh("ttyUSB0", silent=["ttyUSB0"])
    handle = rig.guest.start(f"{TOOL} find --ports ttyUSB0")
    deadline = time.monotonic() + 10
    while rig.acceptors.report("ttyUSB0")["opens"] < 1:
        expect(time.monotonic() < deadline, "the search never opened ttyUSB0")
        time.sleep(0.01)
    with rig.adapter_pulled():
        unplugged = time.monotonic()
        status, out, err, _, ended = rig.guest.finish(handle, timeout=30)
    expect(ended - unplugged <= 3.0, f"ended {ended - unplugged:.1f} s after the unplug")
    expect(status in (1, 3), f"status {status}: {out!r} {err!r}")
    trouble, _ = rig.kernel_trouble()
    expect(not trouble, f"kernel log: {trouble[:3]}")
    said = " / ".join(" ".join(s.split()) for s in (out, err) if s.strip())
    return f"exit {status} {ended - unplugged:.1f} s after the unplug: {said}"


def busy_on(rig, port, tty):
    rig.fresh(port)
    status, out, err, _ = rig.guest.run(
        f"cat /dev/{tty} >/dev/null & holder=$!; sleep 0.5; {TOOL} program --port {tty}; "
        "status=$?; kill $holder; wait $holder 2>/dev/null; exit $status")
    expect(status == 3 and BUSY in err, f"status {status}, said {(out + err).strip()!r}")
    return f"exit 3: {err.strip()}"


@check("busy: ttyS1 held by cat", uart=True)
def busy(rig):
    return busy_on(rig, "ttyS1", "ttyS1")


def interrupt_on(rig, port, tty):
    rig.fresh(port)
    # The run in the foreground, the interrupt from the background: a shell without job control
    # starts its background commands with SIGINT ignored.
    status, out, err, _ = rig.guest.run(
        "(sleep 2; kill -INT $(cat /tmp/run.pid)) & "
        f"sh -c 'echo $$ >/tmp/run.pid; exec {TOOL} program --port {tty}' >/tmp/run.out 2>&1; "
        "echo status=$?; "
        f"echo holders=$(ls -l /proc/[0-9]*/fd 2>/dev/null | grep -c '/dev/{tty}$'); "
        f"{TOOL} find --ports {tty}; cat /tmp/run.out")
    run_status = re.search(r"status=(\d+)", out)
    holders = re.search(r"holders=(\d+)", out)
    expect(run_status and holders, f"said {out!r} {err!r}")
    report = rig.acceptors.report(port)
    expect(run_status.group(1) != "0" and report["frames"] < 187,
           f"the run was not interrupted: status {run_status.group(1)}, {report['frames']} frames")
    expect(holders.group(1) == "0", f"{holders.group(1)} descriptors of {tty} still open")
    expect(f"{tty}...Ok" in out, f"a search right after said {out!r} {err!r}")
    return (f"run ended with status {run_status.group(1)} after {report['frames']} frames, "
            "no descriptor left, a search right after found the acceptor")


@check("SIGINT during a run: port free right after", uart=True)
def interrupt(rig):
    return interrupt_on(rig, "ttyS1", "ttyS1")


def station_on(rig, port, tty, unplug, plug):
    """program --watch --count 2 over an unplug (`unplug()`) and a plug-back (`plug()`)."""
    rig.fresh(port)
    handle = rig.guest.start(f"{TOOL} program --watch --count 2 --ports {tty} --json")

    def programmed(what):
        deadline = time.monotonic() + 60
        while True:
            report = rig.acceptors.report(port)
            if report["image"] and not report["open"]:
                return report
            if rig.guest.finished(handle) or time.monotonic() > deadline:
                # The station may end with its last port closed before the close has reached
                # the acceptor through the log: look once more after that has caught up.
                rig.settle()
                report = rig.acceptors.report(port)
                if report["image"] and not report["open"]:
                    return report
                status, out, err, _, _ = rig.guest.finish(handle, timeout=180)
                raise CheckFailed(f"{what} acceptor not programmed ({said(report)}); the station "
                                  f"ended {status}: "
                                  f"{(out + err).strip()[-300:]!r}")
            time.sleep(0.05)

    first = programmed("the first")
    expect(first["received"] == rig.image, f"first: {len(first['received'])} bytes, not the image")
    # Straight over QMP: the guest runs one command at a time, and the station is that command.
    unplug()
    rig.guest.wait_qmp_event("DEVICE_DELETED", 10)
    time.sleep(1.5)  # the station sees the port go
    rig.fresh(port)  # another acceptor behind the adapter that is plugged back
    plug()
    second = programmed("the second")
    # The timeout counts from the start of the station, not from here.
    status, out, err, seconds, _ = rig.guest.finish(handle, timeout=180)
    expect(status == 0, f"status {status}: {err.strip()[-300:]!r}")
    expect(second["received"] == rig.image,
           f"second: {len(second['received'])} bytes, not the image")
    events = [json.loads(line)["event"] for line in out.splitlines() if line.strip()]
    expect(events.count("programmed") == 2 and "unplugged" in events and events[-1] == "summary",
           f"events {events}")
    return (f"ended by itself after {seconds:.1f} s, the exact image twice; events: "
            + " ".join(e for e in events if e not in ("probing",)))


@check("station: program --watch --count 2 over a pull-out and a plug-back of the adapter")
def station(rig):
    return station_on(rig, "ttyUSB0", "ttyUSB0", rig.guest.unplug_adapter, rig.guest.plug_adapter)


# --- The emulated USB-serial chips ------------------------------------------------------------

LINE_TIME = 5 * 10 / 9600  # a frame's five bytes at 9600 baud, 8N1
FRAME_FLOOR = 0.035208     # from one frame's start to the next: line time, 25 ms, 5 ms
FRAMES = 187


def port_blocks(out):
    """`ports -v` as {port: its indented lines joined}."""
    blocks, name = {}, None
    for line in out.splitlines():
        if line.startswith("    ") and name:
            blocks[name].append(" ".join(line.split()))
        else:
            name = line.strip()
            blocks[name] = []
    return {port: " ".join(lines) for port, lines in blocks.items()}


def chip_line_use(chip, events, before):
    """What the chip's requests show of a run: 9600 8N1 (as near as the chip's divisors come),
    DTR and RTS up, then DTR and RTS down with every byte out on the line before DTR fell, and
    no byte purged from its FIFO. cdc_acm sends the line coding only when it changes: `before`
    is the chip's events before the run, where the settings may have come."""
    settings = [e.values for e in before + events if e.kind == "settings"]
    expect(settings, f"{chip.driver}: no line settings in the chip's requests")
    last = settings[-1]
    expect(abs(last["baud"] - 9600) <= 9600 * 0.005 and
           (last["parity"], last["data"], last["stop"]) == ("N", 8, 1),
           f"{chip.driver}: line set to {last}, not 9600 8N1")
    levels = lines_at(events)
    expect((True, True) in levels, f"{chip.driver}: DTR and RTS were never both raised: {levels}")
    drop = levels[levels.index((True, True)) + 1:]
    expect(drop[-2:] == [(False, True), (False, False)],
           f"{chip.driver}: lines at the end {drop}, not DTR then RTS dropped")
    fell = [e.values["at"] for e in events if e.kind == "lines" and not e.values["dtr"]][-1]
    sent = [e.values["at"] for e in events if e.kind == "byte"]
    expect(sent and sent[-1] <= fell,
           f"{chip.driver}: DTR fell {1000 * (sent[-1] - fell):.1f} ms before the last byte "
           "was out")
    purged = sum(e.values["count"] for e in events if e.kind == "purged")
    expect(purged == 0, f"{chip.driver}: {purged} bytes purged from the FIFO")
    return (f"{last['baud']} {last['data']}{last['parity']}{last['stop']:g}, DTR/RTS up, DTR then "
            f"RTS down {1000 * (fell - sent[-1]):.0f} ms after the last byte was out, none purged")


def frame_figures(events):
    """The gaps from each frame's start to the next at the far end of the chip's line, and the
    run from its first byte's start to its last byte's end, in seconds."""
    ends = [e.values["at"] for e in events if e.kind == "byte"]
    expect(len(ends) == 5 * FRAMES, f"{len(ends)} bytes on the line, not {5 * FRAMES}")
    starts = ends[0::5]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    return gaps, ends[-1] - (starts[0] - LINE_TIME / 5)


def program_chip(rig, chip):
    """program --port on a fresh acceptor behind the chip: the chip's events of the run, kept
    for the gap checks too."""
    tty = rig.chip_tty(chip)
    rig.fresh(chip.driver)
    mark = rig.chip_events.mark()
    status, out, err, _ = rig.tool(f"program --port {tty}")
    expect(status == 0, f"program --port {tty}: status {status}: {err.strip()}")
    rig.settle()
    report = rig.acceptors.report(chip.driver)
    expect(report["received"] == rig.image,
           f"{tty}: received {len(report['received'])} bytes, not the image")
    expect(report["image"], f"{tty}: memory does not hold the image")
    events = rig.chip_events.since(mark, chip.driver)
    rig.runs.setdefault(chip.driver, []).append(events)
    before = [e for e in rig.chip_events.since(0)[:mark] if e.port == chip.driver]
    return tty, events, before


def gap_figures(rig, chip):
    """The gaps and totals of the whole runs through the chip so far (one run first if there
    was none): (gaps sorted, [(total, floor)], a note with the figures)."""
    if not rig.runs.get(chip.driver):
        program_chip(rig, chip)
    gaps, totals = [], []
    floor = (FRAMES - 1) * FRAME_FLOOR + LINE_TIME
    for events in rig.runs[chip.driver]:
        run_gaps, total = frame_figures(events)
        gaps += run_gaps
        totals.append(total)
    gaps.sort()
    median = gaps[len(gaps) // 2]
    note = (f"{len(totals)} run(s), {len(gaps)} gaps: {1000 * gaps[0]:.3f} / {1000 * median:.3f} / "
            f"{1000 * gaps[-1]:.3f} ms (least / median / most); runs "
            + ", ".join(f"{t:.3f} s = {t / floor:.4f} x" for t in totals)
            + f" their floor {floor:.3f} s")
    return gaps, median, totals, floor, note


def gaps_never_under(rig, chip):
    gaps, _, _, _, note = gap_figures(rig, chip)
    expect(gaps[0] >= FRAME_FLOOR, f"a gap under {1000 * FRAME_FLOOR:.3f} ms: {note}")
    return note


# In the TCG guest the tool's wake-up and its write run on an emulated CPU many times slower than a
# real one, and the emulated host controller completes each transfer late (the tool counts a
# frame's line time from the moment its queue was seen empty), so each frame leaves a little after
# its deadline: even the least gap is 0.65-0.81 ms above 35.208 ms on a quiet machine, the median
# 1.13-1.53 ms, runs 1.032-1.044 x their floor (up to 1.08 x with two busy loops). The median against
# 35.208 ms and each run against 1.01 x its floor are therefore figures here, measured natively by
# the timing benchmark; the check holds each run within 1.2 x its floor, which a drain that sleeps
# whole ticks per frame (cdc_acm's 1.34 x before it was mended) does not meet.
RUN_BOUND_IN_GUEST = 1.2


def gaps_median_and_total(rig, chip):
    _, median, totals, floor, note = gap_figures(rig, chip)
    expect(max(totals) <= RUN_BOUND_IN_GUEST * floor,
           f"a run over {RUN_BOUND_IN_GUEST} x its floor: {note}")
    return (f"median {1000 * (median - FRAME_FLOOR):+.3f} ms from 35.208 ms, runs up to "
            f"{max(totals) / floor:.4f} x (figures; 0.3 ms and 1.01 x need a real CPU): {note}")


def ports_chip(rig, chip):
    status, out, err, _ = rig.tool("ports -v")
    expect(status == 0, f"status {status}: {err.strip()}")
    tty = rig.chip_tty(chip)
    block = port_blocks(out).get(tty, "")
    expect(f"USB VID:PID={chip.ids}" in block and chip.product in block, f"{tty}: {block!r}")
    if chip.serial:
        expect(f"SER={chip.serial}" in block, f"{tty}: no serial number {chip.serial}: {block!r}")
    else:
        expect("SER=" not in block, f"{tty}: a serial number the chip has not: {block!r}")
    return f"{tty}: {block}"


def find_chip(rig, chip):
    tty = rig.chip_tty(chip)
    quiet = "ttyS1" if rig.uart else "ttyUSB0"  # another port, searched first, with no answer
    rig.fresh(quiet, chip.driver, silent=[quiet])
    status, out, err, seconds = rig.tool(f"find --ports {quiet},{tty}")
    expect(status == 0 and out.split()[-1:] == [f"{tty}...Ok"],
           f"status {status}, said {out.split()}: {err.strip()}")
    return f"{out.split()[-1]} in {seconds:.1f} s"


def program_port_chip(rig, chip):
    tty, events, before = program_chip(rig, chip)
    return f"{tty}: 935 bytes in order, memory = image; {chip_line_use(chip, events, before)}"


def unplug_chip(rig, chip):
    rng = random.Random(f"{rig.seed} {chip.driver}")
    results = [unplug_during_run(rig, attempt, rng, chip.driver, rig.chip_tty(chip),
                                 lambda: rig.chip_pulled(chip)) for attempt in range(1, 6)]
    return f"{rig.chip_tty(chip)}: {unplug_summary(rig, results)}"


def busy_chip(rig, chip):
    return busy_on(rig, chip.driver, rig.chip_tty(chip))


def interrupt_chip(rig, chip):
    return interrupt_on(rig, chip.driver, rig.chip_tty(chip))


def station_chip(rig, chip):
    note = station_on(rig, chip.driver, rig.chip_tty(chip),
                      lambda: rig.guest.unplug_chip(chip.driver),
                      lambda: rig.guest.plug_chip(chip.driver))
    tty = rig.wait_for_tty(chip.sysfs_driver)
    expect(tty is not None, f"{chip.driver}: no tty after the station")
    rig.ttys[chip.driver] = tty
    return note


for _chip in CHIPS:
    _shows = f"{_chip.ids}, {_chip.product!r}, " + (
        f"serial {_chip.serial}" if _chip.serial else "no serial number")
    for _name, _function in (
            (f"ports -v: {_shows}", ports_chip),
            ("find: the acceptor behind the chip, a port before it silent", find_chip),
            ("program --port: image, 9600 8N1, DTR/RTS up then down, drained", program_port_chip),
            ("frame gaps at the chip's line side never under 35.208 ms", gaps_never_under),
            ("median gap and each run against its floor (figures), each run within 1.2 x",
             gaps_median_and_total),
            ("pulled out at a random frame, 5 times", unplug_chip),
            ("busy: held by cat", busy_chip),
            ("SIGINT during a run: port free right after", interrupt_chip),
            ("station: program --watch --count 2 over a pull-out and a plug-back", station_chip)):
        check(f"{_chip.driver}: {_name}", chip=_chip.driver)(
            lambda rig, chip=_chip, run=_function: run(rig, chip))


@check("program --all over ftdi_sio and each chip at once")
def program_all_chips(rig):
    ports = ["ttyUSB0"] + [c.driver for c in rig.chips]
    ttys = ["ttyUSB0"] + [rig.chip_tty(c) for c in rig.chips]
    rig.fresh(*ports)
    status, out, err, seconds = rig.tool(f"program --all --ports {','.join(ttys)}", timeout=90)
    expect(status == 0, f"status {status}: {out.strip()} {err.strip()}")
    rig.settle()
    for port, tty in zip(ports, ttys):
        report = rig.acceptors.report(port)
        expect(report["received"] == rig.image and report["image"],
               f"{tty} ({port}): not programmed: {said(report)}")
    return f"{', '.join(ttys)} programmed in {seconds:.1f} s"


# --- Running it ------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kernel", required=True, type=Path, help="the unpacked kernel package")
    parser.add_argument("--tool", required=True, type=Path, help="the guest's lirandol-cli")
    parser.add_argument("--host-tool", type=Path,
                        help="this machine's lirandol-cli, which prints the image (--tool's "
                             "architecture may not run here); --tool by default")
    parser.add_argument("--busybox", required=True, type=Path, help="the guest's static busybox")
    parser.add_argument("--arch", choices=("amd64", "arm64"), default="amd64")
    parser.add_argument("--acceptors", required=True, type=Path)
    parser.add_argument("--usb-chips", required=True, type=Path, help="lirandol-rig-usb")
    parser.add_argument("--cache", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--only", help="run only the checks whose name contains this")
    options = parser.parse_args()

    started = time.monotonic()
    here = Path(__file__).resolve().parent
    config = next((options.kernel / "boot").glob("config-*")).read_text()
    not_modules = [o for o in KERNEL_OPTIONS if f"\n{o}=m\n" not in config]
    if not_modules:
        print(f"driver rig: the kernel has not as modules: {', '.join(not_modules)}",
              file=sys.stderr)
        return 2
    arm64 = options.arch == "arm64"
    guest_chips = [c for c in CHIPS if c.driver in ARM64_CHIPS] if arm64 else CHIPS
    initramfs = build_initramfs(options.kernel, options.tool, options.busybox, here / "init",
                                MODULES, options.cache, "aarch64-linux-gnu" if arm64 else None)
    kernel = next((options.kernel / "boot").glob("vmlinuz-*"))
    print(f"driver rig: kernel {kernel.name}, initramfs {initramfs.stat().st_size // 1024} KB, "
          f"seed {options.seed}", flush=True)
    image_text = subprocess.run([str(options.host_tool or options.tool), "image"], check=True,
                                capture_output=True, text=True).stdout
    image = bytes.fromhex("".join(image_text.split()))

    # The chips listen before QEMU starts: it connects to them as it comes up.
    chips = UsbChips(options.usb_chips, options.work, {c.driver: c.driver for c in guest_chips})
    guest = None
    acceptors = None
    results = []
    try:
        guest = Guest(kernel, initramfs, options.work, chips.redir, options.arch)
        boot = guest.wait_ready(timeout=240)
        print(f"driver rig: guest ready in {boot:.1f} s", flush=True)
        # The chips tell their acceptors of DTR themselves: a thread following a log would
        # hear of a close and the next open late on a loaded machine, and the acceptor would
        # answer the wrong open.
        acceptors = Acceptors(options.acceptors, {**guest.sockets, **chips.lines}, chips.dtr)

        def on_lines(port, dtr, rts):
            # Before a check has put an acceptor on the port there is none to tell.
            acceptors.command(f"{'open' if dtr else 'close'} {port}", check=False)

        trace = TraceFollower(guest.trace, on_lines)
        trace.start()
        chip_events = ChipFollower(chips.log, lambda port, dtr, rts: None)
        chip_events.start()
        rig = Rig(guest, acceptors, trace, chip_events, image, guest_chips, uart=not arm64)
        rig.seed = options.seed
        waited = rig.wait_for_ports()
        print(f"driver rig: every port there {waited:.1f} s later: "
              + ("ttyS1, " if rig.uart else "") + "ttyUSB0 (ftdi_sio), "
              + ", ".join(f"{rig.ttys[c.driver]} ({c.driver})" for c in guest_chips), flush=True)
        present = ({"uart"} if rig.uart else set()) | {c.driver for c in guest_chips}
        wanted = [(n, f) for n, f, needs in CHECKS
                  if needs <= present and (not options.only or options.only in n)]
        for name, function in wanted:
            began = time.monotonic()
            try:
                note, passed = function(rig), True
            except (CheckFailed, AssertionError) as failure:
                note, passed = str(failure), False
            except RigError as failure:
                note, passed = f"rig: {failure}", False
            results.append((name, passed, time.monotonic() - began, note))
            print(f"  {'ok  ' if passed else 'FAIL'} {name} ({results[-1][2]:.1f} s): {note}",
                  flush=True)
        for follower in (trace, chip_events):
            follower.stopping = True
            if follower.failures or not follower.is_alive():
                raise RigError(f"a log follower failed: {follower.failures[:3]}")
        _, log, _, _ = guest.run("dmesg")
        (options.work / "dmesg.txt").write_text(log)
    except RigError as failure:
        print(f"driver rig: cannot run: {failure}", file=sys.stderr)
        return 2
    except Exception:  # the rig's own fault: loud, never a pass
        traceback.print_exc()
        return 2
    finally:
        if acceptors:
            acceptors.close()
        if guest:
            guest.stop()
        chips.close()

    width = max(len(name) for name, _, _, _ in results)
    print()
    print(f"{'check':<{width}}  result  time    note")
    for name, passed, seconds, note in results:
        print(f"{name:<{width}}  {'pass' if passed else 'FAIL':<6}  {seconds:5.1f} s  {note}")
    failed = sum(1 for _, passed, _, _ in results if not passed)
    total = time.monotonic() - started
    print(f"\n{len(results) - failed} of {len(results)} checks passed, {total:.0f} s in all")
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
