"""/metrics of ktohost --http read by the Prometheus client's own parser.

Two devices on the built-in simulator, point 3000369 silent for the first
seconds: after two rounds of each, the counters must match what ktohost
printed: rounds (SendSP lines), records saved, completed exchanges (the
plug-in's "get" lines) and one failed pass per device, its reason label one
of the fixed kinds; each point's value is a gauge named and with units as
the simulator serves them, at the last SendSP line's values; the build's
version is ktohost --version's.
Usage: python3 metrics_test.py KTOHOST WORK_DIR
"""
import math
import os
import re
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


def main():
    ktohost, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    folder = tempfile.mkdtemp(dir=work, prefix="metrics-")
    runner = subprocess.Popen(
        [ktohost, "--http", "0", "--devices", "2", "--data-id", "21", "--apdu-timeout", "300",
         "--sim-fault", "3000369=no-answer:3", "--history", os.path.join(folder, "history.db")],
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

    try:
        wait_for(lambda seen: any(l.startswith("host: live page at ") for l in seen), 30, "its page")
        url = next(l for l in lines if l.startswith("host: live page at ")).split()[-1]
        for device in (21, 22):
            wait_for(lambda seen, d=device: count(rf"^host: device {d} SendSP ", seen) >= 2, 30,
                     f"two rounds of device {device}")
        time.sleep(1.5)  # between two rounds: nothing changes while we read
        with arrived:
            seen = list(lines)
        with urllib.request.urlopen(url + "metrics", timeout=10) as response:
            assert response.headers["Content-Type"].startswith("text/plain; version=0.0.4")
            text = response.read().decode("utf-8")
    finally:
        runner.terminate()
        runner.wait(timeout=30)

    families = {family.name: family for family in text_string_to_metric_families(text)}
    expected_types = {
        "ktohost_rounds": "counter", "ktohost_failed_passes": "counter",
        "ktohost_records_saved": "counter", "ktohost_records_not_saved": "counter",
        "ktohost_last_round_timestamp_seconds": "gauge",
        "ktohost_exchange_round_trip_seconds": "histogram",
        "ktohost_point_value": "gauge", "ktohost_build_info": "gauge",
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
    for device in ("21", "22"):
        rounds = count(rf"^host: device {device} SendSP ", seen)
        saved = count(rf"^host: device {device} history saved as row ", seen)
        assert value("ktohost_rounds", "ktohost_rounds_total", data_id=device) == rounds
        assert value("ktohost_records_saved", "ktohost_records_saved_total", data_id=device) == saved
        failures = [s for s in families["ktohost_failed_passes"].samples if s.labels["data_id"] == device]
        assert [s.value for s in failures] == [1.0], failures
        assert failures[0].labels["reason"] == "timeout", failures
        last = value("ktohost_last_round_timestamp_seconds", "ktohost_last_round_timestamp_seconds",
                     data_id=device)
        assert now - 15 < last <= now, last

        sent = [line for line in seen if re.match(rf"^host: device {device} SendSP ", line)][-1]
        printed = [float(v) for v in re.search(r"values (\S+) (\S+) (\S+) ([^\s,]+)", sent).groups()]
        points = sorted((s for s in families["ktohost_point_value"].samples if s.labels["data_id"] == device),
                        key=lambda s: s.labels["instance"])
        assert [s.labels["instance"] for s in points] == sorted(SIMULATED_POINTS), points
        for sample, expected in zip(points, printed):
            assert (sample.labels["name"], sample.labels["units"]) == SIMULATED_POINTS[sample.labels["instance"]], sample
            assert math.isclose(sample.value, expected, rel_tol=1e-6), (sample, sent)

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
    exchanges = count(r" get 0 \d+ value:", seen)
    done_count = value(histogram, histogram + "_count", outcome="done")
    assert done_count == exchanges == counts[-1], (done_count, exchanges, counts)
    assert value(histogram, histogram + "_count", outcome="failed") == 2
    print(f"metrics test passed: {exchanges} exchanges, "
          f"{value('ktohost_rounds', 'ktohost_rounds_total', data_id='21'):.0f} rounds of device 21")


if __name__ == "__main__":
    main()
