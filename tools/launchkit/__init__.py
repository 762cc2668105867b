"""The launch layer's own Python: the facts its scripts, tests and build
share, and the machinery more than one of them needs.  Reached through
PYTHONPATH (tools/), which ./play, CTest and the build's commands set."""
