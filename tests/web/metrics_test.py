"""/metrics of ktohost --http read by the Prometheus client's own parser.

A site of three devices on the built-in simulator; the second point of the
second device (22) does not answer for the first 8 seconds. /metrics is read
twice: once while device 22 fails, and once after its first complete pass.
Each time: no label of ours is named instance or job; each device has its
info series (label, the address it reads, its device object) and each point
its name and units in ktohost_point_info; ktohost_device_up is 1 for the
devices whose last pass was complete and 0 for device 22 while it fails,
whose readings are then not served (and are again after its recovery); the
process metrics are there. After the recovery the counters match what
ktohost printed: rounds (SendSP lines), records saved, completed exchanges
(the plug-in's "get" lines) and device 22's failed passes, its reason label
one of the fixed kinds; each point's value is the last SendSP line's; the
build's version is ktohost --version's. Where promtool is installed, its
linter finds nothing to say about either text.
Usage: python3 metrics_test.py KTOHOST SETTINGS WORK_DIR
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

FAILURE_KINDS = {"timeout", "send", "refused", "error", "reject", "abort", "malformed", "segmented",
                 "not-real", "mismatch", "other"}
SIMULATED_POINTS = {
    "3000367": ("probe temperature", "degrees-celsius"),
    "3000368": ("probe ramp", "percent"),
    "3000369": ("probe humidity", "percent-relative-humidity"),
    "3000370": ("probe level", "percent"),
}
# data id: (label, device instance, device name), as the site and the simulator give them
DEVICES = {
    "21": ("north", "3000000", "ktosim"),
    "22": ("east", "3000001", "ktosim 2"),
    "23": ("", "3000002", "ktosim 3"),
}
PROCESS_METRICS = {
    "process_cpu_seconds": "counter", "process_resident_memory_bytes": "gauge",
    "process_virtual_memory_bytes": "gauge", "process_open_fds": "gauge",
    "process_max_fds": "gauge", "process_start_time_seconds": "gauge",
}


def write_site(folder, settings):
    devices = [{"data_id": int(data_id), "settings": settings} for data_id in DEVICES]
    for device in devices:
        label = DEVICES[str(device["data_id"])][0]
        if label:
            device["label"] = label
    path = os.path.join(folder, "site.json")
    with open(path, "w") as out:
        json.dump({"devices": devices}, out)
    return path


def check_families(text, failing):
    """The checks that hold at both reads; the families by name."""
    families = {family.name: family for family in text_string_to_metric_families(text)}
    for family in families.values():
        for sample in family.samples:
            assert not {"instance", "job"} & set(sample.labels), sample
    if shutil.which("promtool"):
        lint = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True)
        assert lint.returncode == 0 and not lint.stdout.strip() and not lint.stderr.strip(), (
            lint.stdout + lint.stderr)

    info = {s.labels["data_id"]: s for s in families["ktohost_device_info"].samples}
    assert sorted(info) == sorted(DEVICES), info
    for data_id, (label, instance, name) in DEVICES.items():
        labels = info[data_id].labels
        assert (labels["label"], labels["device_instance"], labels["device_name"]) == (label, instance, name), labels
        assert re.fullmatch(r"127\.\d+\.\d+\.\d+:\d+", labels["peer"]), labels
        assert info[data_id].value == 1.0
    points = {(s.labels["data_id"], s.labels["object_instance"]): (s.labels["name"], s.labels["units"])
              for s in families["ktohost_point_info"].samples}
    assert points == {(d, p): SIMULATED_POINTS[p] for d in DEVICES for p in SIMULATED_POINTS}, points

    up = {s.labels["data_id"]: s.value for s in families["ktohost_device_up"].samples}
    assert up == {d: 0.0 if d in failing else 1.0 for d in DEVICES}, up
    since = {s.labels["data_id"] for s in families["ktohost_device_failing_since_seconds"].samples}
    assert since == set(failing), since
    read = {s.labels["data_id"] for s in families["ktohost_point_value"].samples}
    assert read == set(DEVICES) - set(failing), read
    for sample in families["ktohost_point_value"].samples:
        assert set(sample.labels) == {"data_id", "object_instance"}, sample
    durations = {s.labels["data_id"]: s.value for s in families["ktohost_last_pass_duration_seconds"].samples}
    assert sorted(durations) == sorted(DEVICES) and all(0 < v < 5 for v in durations.values()), durations

    now = time.time()
    for name, kind in PROCESS_METRICS.items():
        assert families[name].type == kind, (name, families[name].type)
        assert len(families[name].samples) == 1, families[name]
        # CPU time counts in clock ticks: a process a second old may have none yet.
        assert families[name].samples[0].value >= 0 if kind == "counter" else families[name].samples[0].value > 0, \
            families[name]
    assert now - 120 < families["process_start_time_seconds"].samples[0].value <= now
    return families


def main():
    ktohost, settings = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = os.path.abspath(sys.argv[3])
    os.makedirs(work, exist_ok=True)
    folder = tempfile.mkdtemp(dir=work, prefix="metrics-")
    runner = subprocess.Popen(
        [ktohost, "--http", "0", "--site", write_site(folder, settings), "--apdu-timeout", "300",
         "--sim-fault", "22:3000368=no-answer:8", "--history", os.path.join(folder, "history.db")],
        cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = []
    arrived = threading.Condition()

    def read():
        for line in runner.stdout:
            with arrived:
                lines.append(line.rstrip("\n"))
                arrived.notify_all()

    threading.Thread(target=read, daemon=True).start()

    def wait_for(test, seconds, what):
        with arrived:
            if not arrived.wait_for(lambda: test(lines), timeout=seconds):
                raise AssertionError(f"ktohost did not print {what}:\n" + "\n".join(lines[-20:]))

    def count(pattern, seen):
        return sum(1 for line in seen if re.search(pattern, line))

    def scrape(url):
        time.sleep(1.0)  # the page has the round the line told of, and the next is seconds away
        with arrived:
            seen = list(lines)
        with urllib.request.urlopen(url + "metrics", timeout=10) as response:
            assert response.headers["Content-Type"].startswith("text/plain; version=0.0.4")
            return response.read().decode("utf-8"), seen

    try:
        wait_for(lambda seen: any(l.startswith("host: live page at ") for l in seen), 30, "its page")
        url = next(l for l in lines if l.startswith("host: live page at ")).split()[-1]
        for device in ("21", "23"):
            wait_for(lambda seen, d=device: count(rf"^host: device {d}\b.* SendSP ", seen) >= 1, 30,
                     f"a round of device {device}")
        wait_for(lambda seen: count(r"^host: device 22\b.* failed: timeout", seen) >= 1, 30,
                 "a failure of device 22")
        failing_text, _ = scrape(url)
        wait_for(lambda seen: count(r"^host: device 22\b.* SendSP ", seen) >= 1, 30, "a round of device 22")
        text, seen = scrape(url)
    finally:
        runner.terminate()
        runner.wait(timeout=30)

    check_families(failing_text, failing={"22"})
    families = check_families(text, failing=set())
    expected_types = {
        "ktohost_rounds": "counter", "ktohost_failed_passes": "counter",
        "ktohost_records_saved": "counter", "ktohost_records_not_saved": "counter",
        "ktohost_last_round_timestamp_seconds": "gauge", "ktohost_exchange_round_trip_seconds": "histogram",
        "ktohost_point_value": "gauge", "ktohost_build_info": "gauge", "ktohost_device_info": "gauge",
        "ktohost_point_info": "gauge", "ktohost_device_up": "gauge",
        "ktohost_device_failing_since_seconds": "gauge", "ktohost_last_pass_duration_seconds": "gauge",
    }
    for name, kind in expected_types.items():
        assert name in families, f"{name} missing from\n{text}"
        assert families[name].type == kind, f"{name} is a {families[name].type}"

    def value(family, sample_name, **labels):
        matches = [s.value for s in families[family].samples
                   if s.name == sample_name and all(s.labels.get(k) == v for k, v in labels.items())]
        assert len(matches) == 1, f"{sample_name} {labels}: {matches}"
        return matches[0]

    now = time.time()
    for device in DEVICES:
        rounds = count(rf"^host: device {device}\b.* SendSP ", seen)
        saved = count(rf"^host: device {device}\b.* history saved as row ", seen)
        assert value("ktohost_rounds", "ktohost_rounds_total", data_id=device) == rounds
        assert value("ktohost_records_saved", "ktohost_records_saved_total", data_id=device) == saved
        failures = [s for s in families["ktohost_failed_passes"].samples if s.labels["data_id"] == device]
        expected_failures = count(rf"^host: device {device}\b.* reading .* failed: ", seen)
        assert sum(s.value for s in failures) == expected_failures, failures
        last = value("ktohost_last_round_timestamp_seconds", "ktohost_last_round_timestamp_seconds",
                     data_id=device)
        assert now - 15 < last <= now, last

        sent = [line for line in seen if re.match(rf"^host: device {device}\b.* SendSP ", line)][-1]
        printed = [float(v) for v in re.search(r"values (\S+) (\S+) (\S+) ([^\s,]+)", sent).groups()]
        points = sorted((s for s in families["ktohost_point_value"].samples if s.labels["data_id"] == device),
                        key=lambda s: s.labels["object_instance"])
        assert [s.labels["object_instance"] for s in points] == sorted(SIMULATED_POINTS), points
        for sample, expected in zip(points, printed):
            assert math.isclose(sample.value, expected, rel_tol=1e-6), (sample, sent)

    assert value("ktohost_failed_passes", "ktohost_failed_passes_total", data_id="22", reason="timeout") >= 1
    reasons = {s.labels["reason"] for s in families["ktohost_failed_passes"].samples}
    assert reasons <= FAILURE_KINDS, reasons
    version = subprocess.run([ktohost, "--version"], capture_output=True, text=True, check=True).stdout.split()[1]
    builds = families["ktohost_build_info"].samples
    assert [(s.labels, s.value) for s in builds] == [({"version": version}, 1.0)], builds

    histogram = "ktohost_exchange_round_trip_seconds"
    done = [s for s in families[histogram].samples
            if s.name == histogram + "_bucket" and s.labels["outcome"] == "done"]
    counts = [s.value for s in done]
    assert counts == sorted(counts) and done[-1].labels["le"] == "+Inf", done
    assert all(set(s.labels) == {"outcome", "le"} for s in done), "one histogram for the run"
    exchanges = count(r" get 0 \d+ value:", seen)
    done_count = value(histogram, histogram + "_count", outcome="done")
    assert done_count == exchanges == counts[-1], (done_count, exchanges, counts)
    assert value(histogram, histogram + "_count", outcome="failed") == count(r"^host: device 22\b.* failed: ", seen)
    print(f"metrics test passed: {exchanges} exchanges, "
          f"{value('ktohost_rounds', 'ktohost_rounds_total', data_id='22'):.0f} round(s) of device 22 "
          f"after its failure, promtool {'ran' if shutil.which('promtool') else 'not installed'}")


if __name__ == "__main__":
    main()
