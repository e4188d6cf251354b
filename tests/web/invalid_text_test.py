"""Text that is not UTF-8 from a device, through every output of ktohost.

A BACnet/IP device of this test's own answers every read; the object-name of
point 3000367 holds octets that are not UTF-8 (0xFF, a lead octet before
ASCII, a sequence cut short). /metrics must still parse with the Prometheus
client's own parser from strict UTF-8, /api/devices and every events line
must be strict UTF-8 JSON, and the host's lines strict UTF-8: each such
octet a U+FFFD, the rest of the name kept.
Usage: python3 invalid_text_test.py KTOHOST WORK_DIR
"""
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

BROKEN_NAME = b"probe \xff temp \xc3A \xe2\x82"
REPAIRED_NAME = "probe \ufffd temp \ufffdA \ufffd\ufffd"
NAMES = {3000367: BROKEN_NAME, 3000368: b"ramp", 3000369: b"humidity", 3000370: b"level"}
OBJECT_IDENTIFIER, OBJECT_NAME, PRESENT_VALUE, UNITS = 75, 77, 85, 117
DEVICE_INSTANCE = 1234


def answer(request):
    """The Complex-ACK to a ReadProperty request, or None."""
    if len(request) < 17 or request[0] != 0x81 or request[6] >> 4 != 0 or request[9] != 0x0C:
        return None
    invoke_id = request[8]
    object_id = request[10:15]  # context tag 0, four octets
    if request[15] & 0xF8 != 0x18:
        return None
    length = request[15] & 0x07
    prop = int.from_bytes(request[16:16 + length], "big")
    instance = int.from_bytes(object_id[1:], "big") & 0x3FFFFF
    if prop == OBJECT_IDENTIFIER:
        value = b"\xC4" + struct.pack(">I", 8 << 22 | DEVICE_INSTANCE)  # the device object
    elif prop == OBJECT_NAME:
        text = b"\x00" + NAMES.get(instance, b"other")
        value = bytes([0x75, len(text)]) + text
    elif prop == UNITS:
        value = bytes([0x91, 62])  # degrees-celsius
    elif prop == PRESENT_VALUE:
        value = b"\x44" + struct.pack(">f", 21.5)
    else:
        return None
    apdu = bytes([0x30, invoke_id, 0x0C]) + object_id + bytes([0x19, prop, 0x3E]) + value + b"\x3F"
    npdu = b"\x01\x00" + apdu
    return b"\x81\x0A" + struct.pack(">H", len(npdu) + 4) + npdu


def serve(device, stopped):
    device.settimeout(0.1)
    while not stopped.is_set():
        try:
            request, sender = device.recvfrom(1500)
        except socket.timeout:
            continue
        reply = answer(request)
        if reply:
            device.sendto(reply, sender)


def main():
    ktohost, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    folder = tempfile.mkdtemp(dir=work, prefix="invalid-text-")
    device = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    device.bind(("127.0.0.1", 0))
    stopped = threading.Event()
    threading.Thread(target=serve, args=(device, stopped), daemon=True).start()
    events = os.path.join(folder, "events.jsonl")
    runner = subprocess.Popen(
        [ktohost, "--http", "127.0.0.1:0", "--peer", "127.0.0.1:%d" % device.getsockname()[1],
         "--history", os.path.join(folder, "history.db"), "--events", events],
        cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = []
    try:
        url = None
        for line in runner.stdout:
            output.append(line)
            if line.startswith(b"host: live page at "):
                url = line.split()[-1].decode("ascii")
            if url and line.startswith(b"host: device 1 SendSP "):
                break
        assert url, b"".join(output).decode("utf-8", "replace")
        deadline = time.monotonic() + 20
        while True:
            with urllib.request.urlopen(url + "api/devices", timeout=10) as response:
                devices = json.loads(response.read().decode("utf-8"))
            points = devices["devices"][0]["points"]
            if points and points[0]["name"] is not None:
                break
            assert time.monotonic() < deadline, devices
            time.sleep(0.1)
        with urllib.request.urlopen(url + "metrics", timeout=10) as response:
            metrics = response.read().decode("utf-8")
    finally:
        runner.terminate()
        rest, _ = runner.communicate(timeout=30)
        output.append(rest)
        stopped.set()

    assert points[0]["name"] == REPAIRED_NAME, points[0]
    assert [point["name"] for point in points[1:]] == ["ramp", "humidity", "level"], points
    families = {family.name: family for family in text_string_to_metric_families(metrics)}
    names = {s.labels["object_instance"]: s.labels["name"] for s in families["ktohost_point_info"].samples}
    assert names["3000367"] == REPAIRED_NAME, names
    with open(events, "rb") as lines:
        for line in lines:
            json.loads(line.decode("utf-8"))
    b"".join(output).decode("utf-8")
    print("invalid UTF-8 of a device: valid in /api/devices, /metrics, the events and the lines")


if __name__ == "__main__":
    main()
