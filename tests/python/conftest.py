"""Structures the Python tests share, and the orbelin-replay tool they are
compared with (ORBELIN_REPLAY, set by CTest)."""

import os

import numpy as np
import pytest

import orbelin


def usual_constants(s, dt="0.001"):
    s.constants.update(A1=1, B1="2.718", A2=1, B2="0.3", C2="0.671", D2="1.2",
                       A3=1, B3="0.3", C3="0.671", D3="1.2")
    s.dt = dt
    return s


def crowd(count, seed=2024, side=3.0):
    """`count` particles at rest in slots spread over all three groups,
    scattered over a cube, with the usual constants."""
    s = orbelin.Structure()
    rng = np.random.default_rng(seed)
    slots = np.linspace(0, 59, count).astype(int)
    positions = np.zeros((60, 3))
    positions[slots] = rng.uniform(-side / 2, side / 2, (count, 3))
    s.positions = positions
    present = np.zeros(60, bool)
    present[slots] = True
    s.present = present
    return usual_constants(s)


def collision(dt=1):
    """Slot 1 moves at speed 1 towards slot 2 three units away, with every
    interaction off: both stand at the same place after 3 / dt steps, and
    the next step fails with a division by zero."""
    s = orbelin.Structure()
    for name in s.constants:
        s.constants[name] = 1
    s.dt = dt
    p = np.zeros((60, 3))
    p[1, 0] = 3
    s.positions = p
    v = np.zeros((60, 3))
    v[0, 0] = 1
    s.velocities = v
    present = np.zeros(60, bool)
    present[:2] = True
    s.present = present
    return s


COLLISION_OPTIONS = {"off": ("pe", "pes1", "pes2")}


@pytest.fixture
def replay_tool():
    path = os.environ.get("ORBELIN_REPLAY")
    if not path:
        pytest.fail("ORBELIN_REPLAY must name the orbelin-replay tool")
    return path
