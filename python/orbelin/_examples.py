"""The example structures shipped inside the package."""

from pathlib import Path

FOLDER = Path(__file__).resolve().parent / "examples"

EXAMPLES = {
    "square": "the easy square: four group-1 particles at rest",
    "ring": "a ring of twelve group-2 particles, bound, turning about its axis",
    "dense60": "sixty particles of all three groups in a cube, at rest",
}


def example(name):
    """The path of an example structure file shipped with orbelin: one of
    "square", "ring", "dense60" (see orbelin.EXAMPLES)."""
    if name not in EXAMPLES:
        raise ValueError(f"no example named {name!r}; the examples are "
                         f"{', '.join(EXAMPLES)}")
    return FOLDER / f"{name}.orbl"
