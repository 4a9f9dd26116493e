"""Orbelin from Python: the program's exact 80-bit engine on numpy arrays,
and sweeps over constants and options, on this machine or on Dask.

    import orbelin
    s = orbelin.load(orbelin.example("square"))
    s.constants["A2"] = "0.5"            # read exactly in 80 bits
    sim = orbelin.Simulation(s, kind="taon")
    sim.run(10_000, trajectory="run.xyz", every=100, record="run.orbr")
    sim.structure.save("after.orbl")
    run = orbelin.RunFile("run.orbr")     # every 100th step, exactly
    run[-1].structure == sim.structure    # True
    run.movie("run.mp4", every=10, fps=25) # the run's pictures, as the window draws them

    done = orbelin.Sweep("sweep-folder")  # a sweep's out folder, opened again
    done.rerun(7, record="cell.orbr")     # run 7 again, checked bit for bit
"""

from ._examples import EXAMPLES, example
from ._frames import rows_to_pandas as to_pandas, run_arrays, run_to_pandas
from ._map import plot_map
from ._orbelin import FloatingPointFault, RunFile, RunFrame, Simulation, Structure, __version__, load
from ._outcome import outcome
from ._pictures import install as _install_pictures
from ._sweep import sweep
from ._sweep_folder import SweepFolderError
from ._sweep_open import Sweep, SweepMismatchError, open_sweep

# A run file's frames as arrays and as a tidy frame.
RunFile.arrays = run_arrays
RunFile.to_pandas = run_to_pandas
del run_arrays, run_to_pandas

_install_pictures(Structure, RunFrame, RunFile, Simulation)

__all__ = ["EXAMPLES", "FloatingPointFault", "RunFile", "RunFrame", "Simulation", "Structure",
           "Sweep", "SweepFolderError", "SweepMismatchError", "__version__", "example", "load",
           "open_sweep", "outcome", "plot_map", "sweep", "to_pandas"]
