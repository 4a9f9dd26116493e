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
"""

from ._examples import EXAMPLES, example
from ._map import plot_map
from ._orbelin import FloatingPointFault, RunFile, RunFrame, Simulation, Structure, __version__, load
from ._pictures import install as _install_pictures
from ._sweep import sweep
from ._sweep_folder import SweepFolderError

_install_pictures(Structure, RunFrame, RunFile, Simulation)

__all__ = ["EXAMPLES", "FloatingPointFault", "RunFile", "RunFrame", "Simulation", "Structure",
           "SweepFolderError", "__version__", "example", "load", "plot_map", "sweep"]
