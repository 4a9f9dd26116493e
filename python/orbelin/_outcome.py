"""What a run of a sweep did, in one word, from its indicators: whether the
structure stayed together first, and only for one that did, whether it
moved regularly. MEGNO and the Lyapunov estimate describe bound motion: a
structure that spreads out evenly shows large values that say nothing about
chaos."""

import math

import numpy as np

# In the order a legend lists them.
OUTCOMES = ("regular", "chaotic", "expanding", "escaped", "fault", "no value")

# A sweep's runs take the default escape radius: this many times the start
# state's largest distance from the centroid.
ESCAPE_FACTOR = 10
# A run whose r_max grew beyond this many times its start value (and that did
# not escape) is coming apart.
EXPANDING_GROWTH = 2
# MEGNO above this is chaotic; about 2 is a regular orbit, 0 an equilibrium.
CHAOTIC_MEGNO = 3


def _number(value):
    if value is None:
        return math.nan
    with np.errstate(over="ignore", invalid="ignore"):
        return float(value)


def outcome(row):
    """The outcome of one run measured with indicators (a row of a sweep
    made with indicators=True, or Simulation.indicators with "fault"):
    "fault" (ended by an arithmetic fault), "escaped" (a particle went
    beyond the escape radius), "expanding" (r_max grew beyond
    EXPANDING_GROWTH times its start value), "no value" (no MEGNO: no time
    run, or nothing moves), "chaotic" (MEGNO above CHAOTIC_MEGNO) or
    "regular"."""
    if row.get("fault"):
        return "fault"
    if "megno" not in row:
        raise ValueError("a run's outcome needs its indicators: run the sweep with "
                         "indicators=True (--indicators)")
    if row.get("escape_step") is not None:
        return "escaped"
    start = _number(row.get("escape_radius")) / ESCAPE_FACTOR
    if start > 0 and _number(row.get("r_max")) > EXPANDING_GROWTH * start:
        return "expanding"
    megno = _number(row.get("megno"))
    if not math.isfinite(megno):
        return "no value"
    return "chaotic" if megno > CHAOTIC_MEGNO else "regular"
