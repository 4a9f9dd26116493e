"""What the sweep tests compare with: each combination run in this process
on its own, as a user would without a sweep."""

import pickle

import orbelin


def serial_run(base, settings, steps, **options):
    s = pickle.loads(pickle.dumps(base))
    for name, value in settings.items():
        if name == "dt":
            s.dt = value
        elif name in s.constants:
            s.constants[name] = value
        else:
            options[name] = value
    sim = orbelin.Simulation(s, **options)
    fault = None
    try:
        sim.run(steps)
    except orbelin.FloatingPointFault as e:
        fault = str(e)
    return sim.step, fault, sim.structure


def assert_rows_equal_serial_runs(rows, base, grid_settings, steps, **options):
    assert [{k: row[k] for k in grid_settings[0]} for row in rows] == grid_settings
    for row, settings in zip(rows, grid_settings):
        done, fault, structure = serial_run(base, settings, steps, **options)
        assert (row["steps"], row["fault"]) == (done, fault), settings
        assert row["structure"] == structure, settings
