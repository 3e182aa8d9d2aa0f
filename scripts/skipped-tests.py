#!/usr/bin/env python3
"""Prints every skipped test of a ctest run with the reason it gave, from ctest's JUnit file
(ctest --output-junit FILE); ctest's own summary names a skipped test but hides why.

    python3 scripts/skipped-tests.py FILE

With VURIDO_REQUIRE_ALL=1 in the environment every test must run: any skip exits 1.
"""
import os
import sys
import xml.etree.ElementTree as ET


def skip_reason(output: str) -> str:
    """GoogleTest prints "FILE:LINE: Skipped", then the message, then "[  SKIPPED ]"."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            message = []
            for text in lines[i + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                message.append(text.strip())
            return " ".join(m for m in message if m) or "(no reason given)"
    return "(no reason given)"


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: skipped-tests.py JUNIT_FILE", file=sys.stderr)
        return 2
    skipped = []
    for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
        if case.get("status") == "notrun" or case.find("skipped") is not None:
            skipped.append((case.get("name"), skip_reason(case.findtext("system-out") or "")))
    for name, reason in skipped:
        print(f"skipped: {name}: {reason}")
    if skipped and os.environ.get("VURIDO_REQUIRE_ALL") == "1":
        print(f"test: {len(skipped)} test(s) skipped, and VURIDO_REQUIRE_ALL=1 asks every test to run",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
