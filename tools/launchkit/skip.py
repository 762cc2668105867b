"""What a test does when the machine lacks what its road needs: on a
developer's machine it is skipped (exit 77, the tests' SKIP_RETURN_CODE)
with the reason; under CI (CI set, as .ci/run runs) it fails naming what is
missing, since there every road must run.

    python3 -m launchkit.skip TOOL...   exit 0 when every TOOL is on PATH
"""
import os
import shutil
import sys

SKIP = 77


def skip(why):
    """Ends the test: skipped, or failed under CI."""
    if os.environ.get("CI"):
        print(f"FAIL: {why}, and CI runs every road (tools/install-deps installs what they need)", flush=True)
        sys.exit(1)
    print(f"{why}: skipping", flush=True)
    sys.exit(SKIP)


def need(*tools):
    """Ends the test as skip() does unless every tool is on PATH."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        skip(f"{' and '.join(missing)} {'is' if len(missing) == 1 else 'are'} not installed")


if __name__ == "__main__":
    need(*sys.argv[1:])
