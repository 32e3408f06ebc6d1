"""The driver rig: lirandol-cli in a QEMU guest against the kernel's real 8250 driver (ttyS1) and
ftdi_sio driver (ttyUSB0), with the host's virtual acceptors on the far ends and the adapter
pulled out and plugged back over QMP. Prints a table of what it checked; exits 1 if any check
failed, 2 if the rig itself could not run.

A check is a function decorated with @check("what it shows"): it gets the Rig, raises
CheckFailed (or fails an assert) to fail, and returns a short note for the table.

How an acceptor knows that its port was opened: a socket carries no modem lines, so the rig
reads QEMU's trace of what the guest's driver did and tells the acceptor "open" when the driver
raised DTR and "closed" when it dropped it. The acceptor replies 50 ms after each open, as the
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

from guest import Acceptors, Guest, RigError, TraceFollower, build_initramfs

PORTS = ("ttyS1", "ttyUSB0")
MODULES = ["usb-common", "usbcore", "xhci-hcd", "xhci-pci", "usbserial", "ftdi_sio",
           "virtio_pci", "virtio_console"]
TOOL = "/bin/lirandol-cli"
WRITE_ERROR, READ_ERROR = "Ошибка записи в порт", "Ошибка чтения из порта"
LINE_ERROR = re.compile(rf"ttyUSB0: ({WRITE_ERROR}|{READ_ERROR})\.(?: \(.+\))?")
BUSY = "Порт занят другой программой"
KERNEL_TROUBLE = ("Oops", "WARNING:", "BUG:", "Call Trace", "general protection", "list_del")


class CheckFailed(Exception):
    pass


CHECKS = []


def check(name):
    def register(function):
        CHECKS.append((name, function))
        return function
    return register


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


class Rig:
    def __init__(self, guest, acceptors, trace, image):
        self.guest, self.acceptors, self.trace, self.image = guest, acceptors, trace, image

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
        status, out, err, _ = self.tool(f"program --port {port}")
        expect(status == 0, f"program --port {port}: status {status}: {err.strip()}")
        self.settle()
        report = self.acceptors.report(port)
        expect(report["received"] == self.image,
               f"{port}: received {len(report['received'])} bytes, not the image")
        expect(report["image"], f"{port}: memory does not hold the image")
        return self.trace.since(mark, port), report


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

@check("ports: ttyS0, ttyS1, ttyUSB0, no UART-less ttyS")
def ports(rig):
    status, out, err, _ = rig.tool("ports")
    names = out.split()
    expect(status == 0, f"status {status}: {err.strip()}")
    expect(names == ["ttyS0", "ttyS1", "ttyUSB0"], f"listed {names}")
    _, present, _, _ = rig.guest.run("ls /dev | grep '^ttyS'")
    return f"{' '.join(names)} (of /dev: {' '.join(present.split())})"


@check("ports -v: the FTDI adapter as 0403:6001, the 16550 by its UART")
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
    check(f"find --ports ttyS1,ttyUSB0: acceptor on {_where}")(_find_on)


@check("find: both silent, Не найден in about 2 s")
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
    check(f"program --port {_where}: image, 9600 8N1, DTR/RTS")(_program)


@check("program --all over ttyS1 and ttyUSB0")
def program_all(rig):
    rig.fresh(*PORTS)
    status, out, err, seconds = rig.tool("program --all --ports ttyS1,ttyUSB0", timeout=90)
    expect(status == 0, f"status {status}: {out.strip()} {err.strip()}")
    rig.settle()
    for port in PORTS:
        report = rig.acceptors.report(port)
        expect(report["received"] == rig.image and report["image"], f"{port}: not programmed")
    return f"both programmed in {seconds:.1f} s"


def unplug_during_run(rig, attempt, rng):
    rig.fresh("ttyUSB0")
    at_frame = rng.randint(1, 185)
    handle = rig.guest.start(f"{TOOL} program --port ttyUSB0")
    deadline = time.monotonic() + 30
    while rig.acceptors.report("ttyUSB0")["frames"] < at_frame:
        if rig.guest.finished(handle) or time.monotonic() > deadline:
            status, out, err, _, _ = rig.guest.finish(handle, timeout=30)
            raise CheckFailed(f"run {attempt}: frame {at_frame} never came; the run ended "
                              f"{status}: {(out + err).strip()!r}")
        time.sleep(0.01)
    with rig.adapter_pulled():
        unplugged = time.monotonic()
        status, out, err, _, ended = rig.guest.finish(handle, timeout=30)
    after = ended - unplugged
    report = rig.acceptors.report("ttyUSB0")
    got = report["received"]
    message = err.strip().splitlines()[-1] if err.strip() else ""
    expect(status == 3, f"run {attempt}: status {status}, said {err.strip()!r}")
    # The tool names the port, then our message, then the system's own reason in brackets.
    said = LINE_ERROR.fullmatch(message)
    expect(said is not None, f"run {attempt}: said {message!r}")
    expect(after <= 2.0, f"run {attempt}: ended {after:.2f} s after the unplug")
    expect(rig.image.startswith(got) and len(got) < len(rig.image),
           f"run {attempt}: {len(got)} bytes, not a prefix of the image")
    return after, len(got) // 5, said.group(1)


@check("hot-unplug at a random moment of a run, 10 times")
def hot_unplug(rig):
    rng = random.Random(rig.seed)
    results = [unplug_during_run(rig, attempt, rng) for attempt in range(1, 11)]
    trouble, logged = rig.kernel_trouble()
    expect(not trouble, f"kernel log: {trouble[:3]}")
    worst = max(after for after, _, _ in results)
    frames = ",".join(str(f) for _, f, _ in results)
    kinds = sorted({kind for _, _, kind in results})
    return (f"exit 3 within {worst:.2f} s each ({'; '.join(kinds)}), exact prefixes of "
            f"{frames} frames; kernel log ({logged} lines) clean")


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


@check("busy: ttyS1 held by cat")
def busy(rig):
    rig.fresh("ttyS1")
    status, out, err, _ = rig.guest.run(
        f"cat /dev/ttyS1 >/dev/null & holder=$!; sleep 0.5; {TOOL} program --port ttyS1; "
        "status=$?; kill $holder; wait $holder 2>/dev/null; exit $status")
    expect(status == 3 and BUSY in err, f"status {status}, said {(out + err).strip()!r}")
    return f"exit 3: {err.strip()}"


@check("SIGINT during a run: port free right after")
def interrupt(rig):
    rig.fresh("ttyS1")
    # The run in the foreground, the interrupt from the background: a shell without job control
    # starts its background commands with SIGINT ignored.
    status, out, err, _ = rig.guest.run(
        "(sleep 2; kill -INT $(cat /tmp/run.pid)) & "
        f"sh -c 'echo $$ >/tmp/run.pid; exec {TOOL} program --port ttyS1' >/tmp/run.out 2>&1; "
        "echo status=$?; "
        "echo holders=$(ls -l /proc/[0-9]*/fd 2>/dev/null | grep -c ttyS1); "
        f"{TOOL} find --ports ttyS1; cat /tmp/run.out")
    run_status = re.search(r"status=(\d+)", out)
    holders = re.search(r"holders=(\d+)", out)
    expect(run_status and holders, f"said {out!r} {err!r}")
    report = rig.acceptors.report("ttyS1")
    expect(run_status.group(1) != "0" and report["frames"] < 187,
           f"the run was not interrupted: status {run_status.group(1)}, {report['frames']} frames")
    expect(holders.group(1) == "0", f"{holders.group(1)} descriptors of ttyS1 still open")
    expect("ttyS1...Ok" in out, f"a search right after said {out!r} {err!r}")
    return (f"run ended with status {run_status.group(1)} after {report['frames']} frames, "
            "no descriptor left, a search right after found the acceptor")


@check("station: program --watch --count 2 over a pull-out and a plug-back of the adapter")
def station(rig):
    rig.fresh("ttyUSB0")
    handle = rig.guest.start(f"{TOOL} program --watch --count 2 --ports ttyUSB0 --json")

    def programmed(what):
        deadline = time.monotonic() + 60
        while True:
            report = rig.acceptors.report("ttyUSB0")
            if report["image"] and not report["open"]:
                return report
            if rig.guest.finished(handle) or time.monotonic() > deadline:
                status, out, err, _, _ = rig.guest.finish(handle, timeout=180)
                raise CheckFailed(f"{what} acceptor not programmed; the station ended {status}: "
                                  f"{(out + err).strip()[-300:]!r}")
            time.sleep(0.05)

    first = programmed("the first")
    expect(first["received"] == rig.image, f"first: {len(first['received'])} bytes, not the image")
    # Straight over QMP: the guest runs one command at a time, and the station is that command.
    rig.guest.unplug_adapter()
    rig.guest.wait_qmp_event("DEVICE_DELETED", 10)
    time.sleep(1.5)  # the station sees ttyUSB0 go
    rig.fresh("ttyUSB0")  # another acceptor behind the adapter that is plugged back
    rig.guest.plug_adapter()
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


# --- Running it ------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kernel", required=True, type=Path, help="the unpacked kernel package")
    parser.add_argument("--tool", required=True, type=Path)
    parser.add_argument("--acceptors", required=True, type=Path)
    parser.add_argument("--cache", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--only", help="run only the checks whose name contains this")
    options = parser.parse_args()

    started = time.monotonic()
    here = Path(__file__).resolve().parent
    initramfs = build_initramfs(options.kernel, options.tool, here / "init", MODULES, options.cache)
    kernel = next((options.kernel / "boot").glob("vmlinuz-*"))
    print(f"driver rig: kernel {kernel.name}, initramfs {initramfs.stat().st_size // 1024} KB, "
          f"seed {options.seed}", flush=True)
    image_text = subprocess.run([str(options.tool), "image"], check=True, capture_output=True,
                                text=True).stdout
    image = bytes.fromhex("".join(image_text.split()))

    guest = Guest(kernel, initramfs, options.work)
    acceptors = None
    results = []
    try:
        boot = guest.wait_ready(timeout=240)
        print(f"driver rig: guest ready in {boot:.1f} s", flush=True)
        acceptors = Acceptors(options.acceptors, guest.sockets)
        def on_lines(port, dtr, rts):
            # Before a check has put an acceptor on the port there is none to tell.
            acceptors.command(f"{'open' if dtr else 'close'} {port}", check=False)

        trace = TraceFollower(guest.trace, on_lines)
        trace.start()
        rig = Rig(guest, acceptors, trace, image)
        rig.seed = options.seed
        wanted = [(n, f) for n, f in CHECKS if not options.only or options.only in n]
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
        trace.stopping = True
        if trace.failures or not trace.is_alive():
            raise RigError(f"the trace follower failed: {trace.failures[:3]}")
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
        guest.stop()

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
