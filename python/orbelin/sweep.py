"""python3 -m orbelin.sweep BASE.orbl --set A2=0.5,1,2 --set dt=0.001,0.002
--steps N --out FOLDER [--kind taon] [--off pes1,pes2] [--indicators]
[--map A2,dt [--value outcome|megno|...]] [--overwrite]
[--scheduler ADDRESS]
python3 -m orbelin.sweep FOLDER --show N [--record FILE.orbr] [--every K]

The sweep itself is orbelin.sweep(); see its help.
"""

import sys
import types

from ._sweep import sweep
from ._sweep_cli import main


class _CallableModule(types.ModuleType):
    # `import orbelin.sweep` puts this module where the function was: it
    # stays callable as orbelin.sweep(...).
    def __call__(self, *args, **kwargs):
        return sweep(*args, **kwargs)


if __name__ == "__main__":
    sys.exit(main())
else:
    sys.modules[__name__].__class__ = _CallableModule
