"""A sweep's grid: its names and value lists checked before anything runs,
the combinations counted without building them, and one run of one
combination."""

import math

from ._constants import NAMES as CONSTANT_NAMES
from ._orbelin import FloatingPointFault, Simulation

OPTION_NAMES = ("kind", "off", "power_pe", "blockade", "engine", "threads")
PARAMETER_NAMES = ("dt",) + CONSTANT_NAMES + OPTION_NAMES

# Options that change a run's bits; the engine and the thread count give the
# same bits whichever is chosen.
RESULT_OPTIONS = ("kind", "off", "power_pe", "blockade")


def case_simulation(base, settings, options):
    """The simulation of one combination, before its first step: `settings`
    (name -> value) applied to a copy of `base`, with the sweep's options."""
    structure = base.copy()
    options = dict(options)
    for name, value in settings.items():
        if name == "dt":
            structure.dt = value
        elif name in CONSTANT_NAMES:
            structure.constants[name] = value
        else:
            options[name] = value
    return Simulation(structure, **options)


def run_case(base, settings, steps, options, indicators=False, stop=None):
    """One combination (case_simulation) run for `steps` steps (measuring
    the indicators when asked; ending early once `stop` is set). Returns the
    simulation and the fault's message or None."""
    simulation = case_simulation(base, settings, options)
    fault = None
    try:
        simulation.run(steps, indicators=indicators, stop=stop)
    except FloatingPointFault as e:
        fault = str(e)
    return simulation, fault


def value_text(value):
    """A grid value as the table shows it."""
    if isinstance(value, (list, tuple)):
        return ",".join(str(v) for v in value)
    return str(value)


def _exact_value(base, name, value, options):
    """The value a run really uses, as text: the 80-bit number for dt and the
    constants ("0.1" and 0.1 differ), the option as the simulation took it."""
    if name == "dt" or name in CONSTANT_NAMES:
        s = base.copy()
        if name == "dt":
            s.dt = value
            return str(s.dt)
        s.constants[name] = value
        return str(s.constants[name])
    simulation = Simulation(base, **{**options, name: value})
    taken = getattr(simulation, name)
    return list(taken) if isinstance(taken, tuple) else taken


class Grid:
    """Every combination of the grid's values, in order: the last name
    varies fastest. Combination n is worked out from n, so a grid of any
    size costs only its value lists."""

    def __init__(self, base, grid, options):
        unknown = set(options) - set(OPTION_NAMES)
        if unknown:
            raise TypeError(f"unknown simulation option {sorted(unknown)[0]!r}; "
                            f"the options are {', '.join(OPTION_NAMES)}")
        self.fixed = Simulation(base, **options)
        if not hasattr(grid, "items"):
            raise TypeError(f"the grid is a dict of name -> list of values, not "
                            f"{type(grid).__name__}")
        self.names, self.lists, self.exact = [], [], []
        for name, values in dict(grid).items():
            if name not in PARAMETER_NAMES:
                raise ValueError(f"unknown parameter {name!r} in the grid; "
                                 f"the parameters are {', '.join(PARAMETER_NAMES)}")
            if name in options:
                raise ValueError(f"{name!r} is both in the grid and a fixed option")
            if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
                raise ValueError(f"{name!r} needs a list of values, not {values!r}")
            values = list(values)
            if not values:
                raise ValueError(f"{name!r} has an empty list of values")
            exact = []
            for value in values:
                try:
                    exact.append(_exact_value(base, name, value, options))
                except (ValueError, TypeError) as e:
                    raise ValueError(f"{name}={value!r}: {e}") from None
            self.names.append(name)
            self.lists.append(values)
            self.exact.append(exact)
        self.size = math.prod(len(values) for values in self.lists)

    def _choices(self, n):
        """The index into each value list of combination n."""
        chosen = []
        for values in reversed(self.lists):
            n, k = divmod(n, len(values))
            chosen.append(k)
        return chosen[::-1]

    def settings(self, n):
        """Combination n as name -> value, the values as given."""
        return {name: values[k]
                for name, values, k in zip(self.names, self.lists, self._choices(n))}

    def texts(self, n):
        """Combination n's values as the run takes them, in words: the same
        text for every spelling of one value ("0.5", 0.5, np.longdouble(0.5))."""
        return [value_text(exact[k]) for exact, k in zip(self.exact, self._choices(n))]

    def fixed_options(self):
        """The fixed options that decide a run's bits, as the simulation took
        them."""
        taken = {name: getattr(self.fixed, name) for name in RESULT_OPTIONS}
        taken["off"] = list(taken["off"])
        return taken
