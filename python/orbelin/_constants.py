"""The live mapping behind Structure.constants."""

from collections.abc import MutableMapping

# In the order of the structure file.
NAMES = ("A1", "B1", "A2", "B2", "C2", "D2", "A3", "B3", "C3", "D3")


class Constants(MutableMapping):
    """The constants "A1" to "D3" of one structure, read and set in place.

    Values are np.longdouble; assignment takes np.longdouble, int, float or a
    decimal text, which is read exactly in 80 bits ("0.1" is the extended
    value nearest to 0.1, not the double nearest to it).
    """

    __slots__ = ("_structure",)

    def __init__(self, structure):
        self._structure = structure

    def __getitem__(self, name):
        return self._structure._constant(name)

    def __setitem__(self, name, value):
        self._structure._set_constant(name, value)

    def __delitem__(self, name):
        raise TypeError("a structure always has all ten constants")

    def __iter__(self):
        return iter(NAMES)

    def __len__(self):
        return len(NAMES)

    def __repr__(self):
        return "{" + ", ".join(f"{k!r}: {self[k]!r}" for k in NAMES) + "}"
