#!/usr/bin/env python3
"""Reads a CTest JUnit report and prints 'passed failed skipped' and then one line per test that did
not pass: 'FAILED name' or 'SKIPPED name: reason'. A test that could not be started counts as failed."""
import sys
import xml.etree.ElementTree as ElementTree


def main(path):
    try:
        cases = ElementTree.parse(path).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print("0 1 0")
        print(f"FAILED (no test report: {error})")
        return
    passed, failed, skipped, notes = 0, 0, 0, []
    for case in cases:
        name, status = case.get("name"), case.get("status")
        skip = case.find("skipped")
        reason = skip.get("message", "") if skip is not None else ""
        if status == "run":
            passed += 1
        elif status == "notrun" and reason.startswith("SKIP_"):
            skipped += 1
            output = (case.findtext("system-out") or "").strip().splitlines()
            said = [line for line in output if "SKIP" in line] or output or [reason]
            notes.append(f"SKIPPED {name}: {said[-1].strip()}")
        else:
            failed += 1
            notes.append(f"FAILED {name}")
    print(passed, failed, skipped)
    for note in notes:
        print(note)


if __name__ == "__main__":
    main(sys.argv[1])
