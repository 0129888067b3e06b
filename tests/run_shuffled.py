#!/usr/bin/env python3
"""Runs every GoogleTest binary of a build once, all its tests in one process in a shuffled order.

CTest runs each test in a process of its own, so a test that leans on what another left behind
passes there; here it does not. Usage: python3 tests/run_shuffled.py BUILD_DIR [JOBS]
Each binary prints the seed it drew (--gtest_random_seed=N repeats that order).
"""

import concurrent.futures
import json
import os
import subprocess
import sys


def test_binaries(build):
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    binaries = {}
    for test in json.loads(listing)["tests"]:
        command = test.get("command", [])
        if not any(arg.startswith("--gtest_filter=") for arg in command):
            continue
        directory = build
        for prop in test.get("properties", []):
            if prop["name"] == "WORKING_DIRECTORY":
                directory = prop["value"]
        binaries[command[0]] = directory
    return sorted(binaries.items())


def run(binary, directory):
    result = subprocess.run([binary, "--gtest_shuffle", "--gtest_random_seed=0"], cwd=directory,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return binary, result


def main():
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 2
    binaries = test_binaries(build)
    if not binaries:
        print(f"no GoogleTest binaries in {build}", file=sys.stderr)
        return 1
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for binary, result in pool.map(lambda b: run(*b), binaries):
            seed = next((line for line in result.stdout.splitlines() if "seed" in line), "")
            name = os.path.basename(binary)
            if result.returncode == 0:
                passed += 1
                print(f"{name}: passed ({seed.strip()})")
            else:
                failed += 1
                print(f"{name}: FAILED ({seed.strip()})")
                print(result.stdout + result.stderr)
    print(f"shuffled: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
