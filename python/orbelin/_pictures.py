"""Pictures and movies of structures and runs, drawn by the orbelin program
itself (`orbelin --picture`, `orbelin --movie`) in a process of its own: the
same renderer and the same pixels as the window, without a display, and no
Qt in the caller's process to clash with a notebook's own Qt binding."""

import base64
import html
import itertools
import json
import os
import shutil
import subprocess
import tempfile

import numpy as np

DEFAULT_SIZE = (640, 480)
# The player in a notebook: at most this many frames, this small.
PLAYER_FRAMES = 100
PLAYER_SIZE = (480, 360)

_VIEW_KEYS = ("teta", "psi", "phi", "scale", "panx", "pany", "centerx", "centery", "numbers")
_player_ids = itertools.count(1)


def program():
    """The orbelin program that draws: $ORBELIN_PROGRAM, else the one built
    beside this package (build/orbelin for build/python/orbelin), else the
    one on PATH."""
    built = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "orbelin")
    path = os.environ.get("ORBELIN_PROGRAM")
    if not path and os.path.isfile(built) and os.access(built, os.X_OK):
        path = built
    path = path or shutil.which("orbelin")
    if not path:
        raise FileNotFoundError("pictures are drawn by the orbelin program, which is not on PATH "
                                "(install the orbelin package, or set ORBELIN_PROGRAM)")
    return path


def _number(value):
    # Every digit the value holds, so the program reads back the same bits.
    if isinstance(value, str):
        return value
    if isinstance(value, (np.floating, float, int, np.integer)):
        return np.format_float_scientific(np.longdouble(value), unique=True)
    raise TypeError(f"a view's numbers are numbers or decimal strings, not {type(value).__name__}")


def _view_text(view):
    """--view's text for `view`: None, such a text already, or a mapping of
    teta, psi, phi (radians), scale, panx, pany, centerx, centery (pixels)
    and numbers (bool)."""
    if view is None or isinstance(view, str):
        return view
    unknown = set(view) - set(_VIEW_KEYS)
    if unknown:
        raise ValueError(f"a view has the keys {', '.join(_VIEW_KEYS)}, not {', '.join(sorted(unknown))}")
    items = []
    for key, value in view.items():
        if key == "numbers":
            items.append(f"numbers={'on' if value else 'off'}")
        elif key in ("centerx", "centery"):
            items.append(f"{key}={int(value)}")
        else:
            items.append(f"{key}={_number(value)}")
    return ",".join(items)


def _size_text(size):
    width, height = size
    if int(width) != width or int(height) != height or width < 1 or height < 1:
        raise ValueError(f"size is (width, height) in whole pixels, not {size!r}")
    return f"{int(width)}x{int(height)}"


def _options(size, view, trails=0, kind=None):
    options = ["--size", _size_text(size)]
    text = _view_text(view)
    if text:
        options += ["--view", text]
    if trails:
        options += ["--trails", str(int(trails))]
    if kind is not None:
        options += ["--kind", kind]
    return options


def _run(arguments):
    done = subprocess.run([program(), *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, check=False)
    if done.returncode != 0:
        message = done.stderr.decode(errors="replace").strip().removeprefix("orbelin: ")
        raise RuntimeError(message or f"orbelin ended with status {done.returncode}")
    return done.stdout


def _picture_of(source, path, size, view, trails=0, kind=None):
    out = "-" if path is None else os.fspath(path)
    png = _run(["--picture", source, out, *_options(size, view, trails, kind)])
    return png if path is None else None


def structure_picture(self, path=None, size=DEFAULT_SIZE, view=None, kind="gravon"):
    """The structure's picture as the window draws it: PNG bytes, or written
    to `path` (then None). size is (width, height); view is a mapping of
    teta, psi, phi (radians), scale (default 120), panx, pany (pixels) and
    numbers (bool), or orbelin's --view text; kind colours the particles as
    'gravon' (by group) or 'taon'."""
    with tempfile.TemporaryDirectory(prefix="orbelin-picture-") as folder:
        file = os.path.join(folder, "structure.orbl")
        self.save(file)
        return _picture_of(file, path, size, view, kind=kind)


def frame_picture(self, path=None, size=DEFAULT_SIZE, view=None, trails=0):
    """The frame's picture as the window draws it: PNG bytes, or written to
    `path`. trails=K draws each particle's path over the K kept steps
    before; size and view as for Structure.picture."""
    return _picture_of(f"{self.path}:{self.step}", path, size, view, trails)


def simulation_picture(self, path=None, size=DEFAULT_SIZE, view=None):
    """The picture of the simulation's present structure, coloured by its kind."""
    return structure_picture(self.structure, path, size, view, kind=self.kind)


def run_picture(self, k=-1, path=None, size=DEFAULT_SIZE, view=None, trails=0):
    """The picture of frame k (the last by default); see RunFrame.picture."""
    return frame_picture(self[k], path, size, view, trails)


def run_movie(self, path, every=1, fps=25, size=DEFAULT_SIZE, view=None, trails=0):
    """Writes a movie of the run: every `every`-th kept step, `fps` frames a
    second, each frame the step's picture. The extension chooses the format:
    .mp4 (H.264), .webm, .gif, .mkv (lossless), or .png for numbered
    pictures NAME-000000.png, ... Needs the ffmpeg program (Debian package
    ffmpeg) except for pictures. A failed movie leaves no file behind."""
    _run(["--movie", self.path, os.fspath(path), "--every", str(int(every)), "--fps", _number(fps),
          *_options(size, view, trails)])


def _script_value(value):
    # JSON that no file name can end the script element with.
    return json.dumps(value).replace("</", "<\\/")


def player_html(self, size=PLAYER_SIZE, frames=PLAYER_FRAMES, view=None, trails=0):
    """A small player of the run: its frames as pictures inside the page,
    with a slider and Play, in plain HTML and JavaScript, so it works in a
    saved notebook and in exported HTML."""
    steps = self.steps
    if len(steps) == 0:
        return f"<p>{html.escape(repr(self))}</p>"
    every = max(1, -(-len(steps) // frames))
    with tempfile.TemporaryDirectory(prefix="orbelin-player-") as folder:
        _run(["--movie", self.path, os.path.join(folder, "frame.png"), "--every", str(every),
              *_options(size, view, trails)])
        names = sorted(name for name in os.listdir(folder) if name.endswith(".png"))
        images = []
        for name in names:
            with open(os.path.join(folder, name), "rb") as file:
                images.append("data:image/png;base64," + base64.b64encode(file.read()).decode("ascii"))
    shown = [int(s) for s in steps[::every]][:len(images)]
    ident = f"orbelin-player-{os.getpid()}-{next(_player_ids)}"
    title = html.escape(os.path.basename(self.path))
    return f"""<div id="{ident}" style="font-family: sans-serif; font-size: 13px">
<img src="{images[0]}" width="{size[0]}" height="{size[1]}" style="display: block" alt="{title}, step {shown[0]}">
<button type="button">Play</button>
<input type="range" min="0" max="{len(images) - 1}" value="0" style="width: {max(size[0] - 180, 80)}px; vertical-align: middle">
<span>{title}: step {shown[0]}</span>
</div>
<script>
(function () {{
  var frames = {_script_value(images)};
  var steps = {_script_value(shown)};
  var title = {_script_value(os.path.basename(self.path))};
  var root = document.getElementById("{ident}");
  var picture = root.querySelector("img"), slider = root.querySelector("input");
  var button = root.querySelector("button"), caption = root.querySelector("span");
  var timer = null;
  function show(k) {{
    picture.src = frames[k];
    slider.value = k;
    caption.textContent = title + ": step " + steps[k];
  }}
  function stop() {{ clearInterval(timer); timer = null; button.textContent = "Play"; }}
  slider.addEventListener("input", function () {{ stop(); show(Number(slider.value)); }});
  button.addEventListener("click", function () {{
    if (timer) {{ stop(); return; }}
    var k = Number(slider.value) >= frames.length - 1 ? 0 : Number(slider.value);
    button.textContent = "Pause";
    show(k);
    timer = setInterval(function () {{
      if (k >= frames.length - 1) {{ stop(); return; }}
      show(++k);
    }}, 100);
  }});
}})();
</script>"""


def _png(picture):
    def repr_png(self):
        try:
            return picture(self)
        except (OSError, RuntimeError):
            return None  # no picture: the notebook shows the text instead
    return repr_png


def install(Structure, RunFrame, RunFile, Simulation):
    """Gives the classes their pictures, movies and notebook displays."""
    Structure.picture = structure_picture
    Structure._repr_png_ = _png(structure_picture)
    RunFrame.picture = frame_picture
    RunFrame._repr_png_ = _png(frame_picture)
    Simulation.picture = simulation_picture
    Simulation._repr_png_ = _png(simulation_picture)
    RunFile.picture = run_picture
    RunFile.movie = run_movie
    RunFile.player_html = player_html
    RunFile._repr_html_ = player_html
