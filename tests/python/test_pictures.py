"""Pictures, movies and the notebook player from Python: drawn by the
orbelin program in a process of its own, so the caller's process never
loads Qt and needs no display."""

import base64
import io
import re
import subprocess

import numpy as np
import pytest
from matplotlib import image as mpimg

import orbelin
from orbelin import _pictures

YELLOW, FUCHSIA, AQUA, RED, LIME = (1, 1, 0), (1, 0, 1), (0, 1, 1), (1, 0, 0), (0, 1, 0)


def pixels(png):
    return mpimg.imread(io.BytesIO(png), format="png")[:, :, :3]


def program_picture(*arguments):
    done = subprocess.run([_pictures.program(), "--picture", *map(str, arguments)], capture_output=True, check=True)
    return done.stdout


def marker_pixel(x, z, size, scale=120):
    # Where the window puts a particle: the model origin in the middle.
    half = lambda v: int(np.round(np.longdouble(v)))
    return half(size[0] / 2 + x * scale / 2), half(size[1] / 2 + z * scale / 2)


@pytest.fixture
def moving_run(tmp_path):
    """A short run of the dense example flying apart, 25 frames."""
    s = orbelin.load(orbelin.example("dense60"))
    s.dt = "0.01"
    sim = orbelin.Simulation(s)
    sim.run(240, record=tmp_path / "dense.orbr", every=10)
    return orbelin.RunFile(tmp_path / "dense.orbr")


def test_a_structure_picture_is_the_programs_picture_of_its_file(tmp_path):
    s = orbelin.load(orbelin.example("dense60"))
    view = {"teta": np.longdouble(1) / 3, "psi": "-0.25", "scale": 150, "panx": 7, "numbers": True}
    png = s.picture(size=(300, 200), view=view)
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    assert png == program_picture(orbelin.example("dense60"), "-", "--size", "300x200", "--view",
                                  _pictures._view_text(view))
    # The view's numbers reach the program with every bit.
    text = dict(item.split("=") for item in _pictures._view_text(view).split(","))
    assert np.longdouble(text["teta"]) == np.longdouble(1) / 3
    assert s.picture(tmp_path / "dense.png", size=(300, 200), view=view) is None
    assert (tmp_path / "dense.png").read_bytes() == png
    assert s._repr_png_() == s.picture()


@pytest.mark.parametrize("kind, colours", [("gravon", {1: YELLOW, 2: YELLOW, 21: FUCHSIA, 41: AQUA}),
                                           ("taon", {1: RED, 2: LIME, 21: RED, 41: RED})])
def test_particles_are_drawn_where_and_in_the_colour_the_window_draws_them(kind, colours):
    s = orbelin.Structure()
    positions = np.zeros((60, 3))
    for n, slot in enumerate(colours):
        positions[slot - 1] = (-1.5 + n, 0, 0.5 * n - 1)
    s.positions = positions
    present = np.zeros(60, bool)
    present[[slot - 1 for slot in colours]] = True
    s.present = present
    sim = orbelin.Simulation(s, kind=kind)
    picture = pixels(sim._repr_png_())
    assert picture.shape == (480, 640, 3)
    for n, (slot, colour) in enumerate(colours.items()):
        x, y = marker_pixel(-1.5 + n, 0.5 * n - 1, (640, 480))
        assert tuple(picture[y, x]) == colour and tuple(picture[y + 1, x + 1]) == colour, slot
    assert np.count_nonzero(picture.any(axis=2)) == 4 * len(colours)


def test_a_frame_shows_its_own_step_and_trails_reach_back(moving_run):
    frame = moving_run[10]
    png = frame.picture(size=(320, 240))
    assert frame._repr_png_() == frame.picture()
    assert png == program_picture(f"{moving_run.path}:100", "-", "--size", "320x240")
    assert png != moving_run[11].picture(size=(320, 240))
    assert moving_run.picture(size=(320, 240)) == moving_run[-1].picture(size=(320, 240))
    plain = pixels(png)
    trailed = pixels(frame.picture(size=(320, 240), trails=8))
    lit_plain, lit_trailed = plain.any(axis=2), trailed.any(axis=2)
    assert (lit_trailed & ~lit_plain).sum() > 0      # the paths
    assert (lit_plain & ~lit_trailed).sum() == 0     # over nothing drawn before


def test_pictures_need_no_display_and_no_qt_in_this_process(monkeypatch):
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        monkeypatch.delenv(name, raising=False)
    s = orbelin.load(orbelin.example("square"))
    assert pixels(s.picture()).any()
    with open("/proc/self/maps") as maps:
        assert "libQt" not in maps.read()


def test_movies_have_the_frames_and_length_asked_for(moving_run, tmp_path):
    for name, every, fps in [("dense.mp4", 5, 10), ("dense.gif", 3, 20), ("dense.webm", 8, 4)]:
        moving_run.movie(tmp_path / name, every=every, fps=fps, size=(160, 120))
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                "stream=nb_read_frames,width,height", "-of", "csv=p=0", tmp_path / name],
                               capture_output=True, text=True, check=True)
        width, height, frames = map(int, probe.stdout.strip().split(","))
        assert (width, height, frames) == (160, 120, -(-len(moving_run) // every)), name


def test_a_failed_movie_says_why_and_leaves_no_file(moving_run, tmp_path):
    before = sorted(p.name for p in tmp_path.iterdir())
    with pytest.raises(RuntimeError, match="even width and height"):
        moving_run.movie(tmp_path / "odd.mp4", size=(161, 120))
    with pytest.raises(RuntimeError, match=r"\.mp4, \.webm, \.gif or \.mkv"):
        moving_run.movie(tmp_path / "odd.avi")
    assert sorted(p.name for p in tmp_path.iterdir()) == before


def test_the_player_is_self_contained_html_of_the_runs_pictures(moving_run):
    page = moving_run._repr_html_()
    images = re.findall(r'"data:image/png;base64,([A-Za-z0-9+/=]+)"', page)
    # The first picture in the page itself, then all of them for the script.
    every = -(-len(moving_run) // _pictures.PLAYER_FRAMES)
    shown = moving_run[::every]
    assert len(images) == 1 + len(shown)
    for k in (0, len(shown) // 2, len(shown) - 1):
        assert base64.b64decode(images[1 + k]) == shown[k].picture(size=_pictures.PLAYER_SIZE)
    assert 'type="range"' in page and f'max="{len(shown) - 1}"' in page and ">Play</button>" in page
    assert "<script src" not in page and "require(" not in page and "http" not in page
    # A longer run is shown in at most PLAYER_FRAMES pictures.
    assert len(re.findall("data:image/png", moving_run.player_html(frames=5))) == 1 + 5
