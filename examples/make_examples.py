"""Makes the example structures of this folder again:

    PYTHONPATH=build/python /usr/bin/python3 examples/make_examples.py examples

square.orbl  the easy square the program starts with: four group-1
             particles at rest.
ring.orbl    twelve group-2 particles on a ring 0.65 apart, the second
             shell of PES1; run as taons (kind="taon") the ring holds
             together, breathing.
dense60.orbl sixty particles of all three groups at rest in a cube of side 3.
"""

import sys
from pathlib import Path

import numpy as np

import orbelin


def usual(s):
    s.constants.update(A1=1, B1="2.718", A2=1, B2="0.3", C2="0.671", D2="1.2",
                       A3=1, B3="0.3", C3="0.671", D3="1.2")
    s.dt = "0.001"
    return s


def square():
    s = orbelin.Structure()
    side = np.longdouble("0.212")
    p = np.zeros((60, 3), np.longdouble)
    p[:4] = [[side, side, -side], [side, side, side], [-side, side, side],
             [-side, side, -side]]
    s.positions = p
    s.present = np.arange(60) < 4
    return usual(s)


def ring(count=12, chord="0.65"):
    s = orbelin.Structure()
    radius = np.longdouble(chord) / (2 * np.sin(np.pi / np.longdouble(count)))
    angles = 2 * np.pi * np.arange(count, dtype=np.longdouble) / count
    p = np.zeros((60, 3), np.longdouble)
    p[20:20 + count, 0] = radius * np.cos(angles)
    p[20:20 + count, 1] = radius * np.sin(angles)
    s.positions = p
    s.present = (np.arange(60) >= 20) & (np.arange(60) < 20 + count)
    return usual(s)


def dense60():
    s = orbelin.Structure()
    s.positions = np.random.default_rng(2024).uniform(-1.5, 1.5, (60, 3))
    s.present = True
    return usual(s)


def main(folder):
    for name, make in (("square", square), ("ring", ring), ("dense60", dense60)):
        make().save(Path(folder) / f"{name}.orbl")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
