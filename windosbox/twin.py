"""The bundled engine's Linux twin for a run that measures or tests it:
windosbox/twin.sh builds it on a first call (then its cache answers)."""
import json
import os
import subprocess


def twin_binary(twin_json):
    """The twin's path, built when the cache lacks it; None when the build
    names no twin (it bundles no DOSBox).  A failed build ends the run."""
    if not twin_json or not os.path.isfile(twin_json):
        return None
    with open(twin_json) as f:
        twin = json.load(f)
    r = subprocess.run(["bash", twin["script"], twin["sources_txt"], twin["src"], twin["patches"], twin["cache"]],
                       stdout=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise SystemExit("FAIL: the Linux twin could not be built (twin.sh's words above)")
    return r.stdout.strip().splitlines()[-1]
