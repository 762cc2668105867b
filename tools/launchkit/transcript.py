"""The simulator's TRANSCR.TXT, as ./play and the session tests read it."""
import os


def read_transcript(play_dir):
    """Each line: number, module, fields at the start, '>' the fields the
    module changed, ';' where its answer came from."""
    path = os.path.join(play_dir, "TRANSCR.TXT")
    if not os.path.exists(path):
        return []
    rows = []
    with open(path, newline="") as f:
        for line in f.read().splitlines():
            if not line.strip():
                continue
            head, _, source = line.partition(" ; ")
            given, _, left = head.partition(" >")
            words = given.split()
            rows.append({
                "n": int(words[0]), "module": words[1],
                "in": dict(w.split("=", 1) for w in words[2:]),
                "out": dict(w.split("=", 1) for w in left.split()),
                "source": source.strip(),
            })
    return rows
