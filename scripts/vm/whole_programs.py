#!/usr/bin/env python3
"""Runs the GoogleTest programs of a build once each, with all their tests, and counts the tests
from their reports, where starting a process per test (as ctest does) costs too much: under an
emulator, under Wine, or with AddressSanitizer, whose start-up costs more than most tests.

usage: whole_programs.py BUILD_DIR RESULTS_DIR TIMEOUT_SECONDS

The tests and how to start their programs come from ctest itself (the tests labelled "gtest"), so
this runs exactly what ctest would, with the same emulator, environment and working folder. A test
that ctest knows and the report does not (its program crashed or hung) counts as failed, and so does
a program that ends with an error after all its tests passed (a leak found at exit). Programs run two
at a time (as many as the machine has processors). Writes
gtest-NAME.log and gtest-NAME.xml per program and gtest-summary.txt, whose last line is
"N passed, M failed"; exits 1 when a test failed.
"""
import concurrent.futures
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET


def ctest_tests(build):
    out = subprocess.run(["ctest", "--test-dir", build, "-L", "^gtest$", "--show-only=json-v1"],
                         capture_output=True, text=True, timeout=3600, check=True).stdout
    return json.loads(out).get("tests", [])


def tool_path(path, exe):
    """A path as the test program sees it: a Windows program under Wine finds the root at Z:."""
    return "Z:" + path.replace("/", "\\") if exe.lower().endswith(".exe") else path


def prop(test, name, default=None):
    for p in test.get("properties", []):
        if p["name"] == name:
            return p["value"]
    return default


def run_program(cmd, env_list, folder, names, results, timeout):
    """Runs one GoogleTest program with all its tests; returns its counts, its failures and its line."""
    exe = next((c for c in cmd if c.lower().endswith(".exe")), cmd[0])
    name = os.path.splitext(os.path.basename(exe))[0]
    report = os.path.join(results, f"gtest-{name}.xml")
    if os.path.exists(report):
        os.remove(report)
    env = dict(os.environ)
    for item in env_list:
        k, _, v = item.partition("=")
        env[k] = v
    print(f"== {name}: {len(names)} tests", flush=True)
    with open(os.path.join(results, f"gtest-{name}.log"), "w") as log:
        try:
            rc = subprocess.run(list(cmd) + [f"--gtest_output=xml:{tool_path(report, exe)}"], cwd=folder,
                                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            rc = "timeout"
    outcome = {}
    if os.path.exists(report):
        for case in ET.parse(report).getroot().iter("testcase"):
            full = f"{case.get('classname')}.{case.get('name')}"
            outcome[full] = "failed" if case.find("failure") is not None else "passed"
    # ctest names a test by its program's prefix (if any) and the test's full name.
    prog_passed = prog_failed = 0
    failures = []
    for test in names:
        # A value-parameterised test's ctest name ends in "  # GetParam() = ...".
        plain = test.split("  # ")[0]
        got = outcome.get(plain) or next((v for k, v in outcome.items() if plain.endswith("." + k)), None)
        if got == "passed":
            prog_passed += 1
        else:
            prog_failed += 1
            failures.append(f"{test} ({got or 'no result: the program ended with ' + str(rc)})")
    # A program that fails after its last test (a leak report, a crash at exit) fails one more.
    if rc != 0 and prog_failed == 0:
        prog_failed += 1
        failures.append(f"{name}: every test passed, but the program ended with {rc}")
    line = f"{name}: {prog_passed} passed, {prog_failed} failed (exit {rc})"
    print(line, flush=True)
    return prog_passed, prog_failed, failures, line


def main():
    build, results, timeout = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(results, exist_ok=True)
    programs = {}  # (command without the filter) -> (environment, folder, [test names])
    for t in ctest_tests(build):
        cmd = [c for c in t["command"] if not c.startswith("--gtest_filter=")]
        key = tuple(cmd)
        env = prop(t, "ENVIRONMENT", [])
        folder = prop(t, "WORKING_DIRECTORY", build)
        programs.setdefault(key, (env, folder, []))[2].append(t["name"])

    # Two programs at a time: each keeps mostly one processor busy, and the machine has two.
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        outcomes = list(pool.map(lambda item: run_program(item[0], *item[1], results, timeout), programs.items()))
    passed = failed = 0
    failures = []
    summary = []
    for prog_passed, prog_failed, prog_failures, line in outcomes:
        passed += prog_passed
        failed += prog_failed
        failures += prog_failures
        summary.append(line)
    with open(os.path.join(results, "gtest-summary.txt"), "w") as f:
        for line in summary:
            f.write(line + "\n")
        for line in failures:
            f.write(f"FAILED {line}\n")
        f.write(f"{passed} passed, {failed} failed\n")
    for line in failures[:40]:
        print(f"FAILED {line}")
    if len(failures) > 40:
        print(f"... and {len(failures) - 40} more")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
