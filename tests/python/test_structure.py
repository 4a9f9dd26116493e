"""Structures from Python: files byte for byte, 80-bit values unchanged,
arrays, the constants mapping, pickling and the file errors."""

import pickle

import numpy as np
import pytest

import orbelin
from conftest import crowd

RECORD = 3784
A1_OFFSET = 16
X_OFFSET = 120
PRESENT_OFFSET = 3720


def ld_image(value):
    """The 10-byte image of an 80-bit value, as the file holds it."""
    return np.array(value, dtype=np.longdouble).tobytes()[:10]


def test_load_then_save_gives_the_same_bytes(tmp_path):
    # Random bytes everywhere: odd presence bytes, NaN payloads, unnormals
    # and the reserved bytes must all come back as they were.
    rng = np.random.default_rng(17)
    for size in (RECORD, RECORD + 1):
        original = rng.integers(0, 256, size, dtype=np.uint8).tobytes()
        (tmp_path / "in.orbl").write_bytes(original)
        orbelin.load(tmp_path / "in.orbl").save(tmp_path / "out.orbl")
        assert (tmp_path / "out.orbl").read_bytes() == original[:RECORD]


def test_a_value_set_from_python_reaches_the_file_unchanged(tmp_path):
    third = np.longdouble(1) / np.longdouble(3)
    assert ld_image(third) != ld_image(np.float64(1 / 3))  # really 80 bits
    s = orbelin.Structure()
    s.constants["A1"] = third
    positions = np.zeros((60, 3), dtype=np.longdouble)
    positions[0, 0] = third
    s.positions = positions
    s.save(tmp_path / "third.orbl")
    data = (tmp_path / "third.orbl").read_bytes()
    assert len(data) == RECORD
    assert data[A1_OFFSET:A1_OFFSET + 10] == ld_image(third)
    assert data[X_OFFSET:X_OFFSET + 10] == ld_image(third)
    back = orbelin.load(tmp_path / "third.orbl")
    assert ld_image(back.constants["A1"]) == ld_image(third)
    assert ld_image(back.positions[0, 0]) == ld_image(third)


@pytest.mark.parametrize("value, expected", [
    ("0.1", np.longdouble(1) / np.longdouble(10)),   # the nearest extended value
    (" -2.5e-3 ", np.longdouble(-25) / np.longdouble(10000)),
    (0.1, np.longdouble(np.float64(0.1))),            # a float widens exactly
    (2**64 + 1, np.longdouble(2**64)),                # rounded once, to 80 bits
    (np.longdouble(1) / 3, np.longdouble(1) / 3),
    (np.float32(0.5), np.longdouble(0.5)),
    (7, np.longdouble(7)),
])
def test_constants_and_dt_take_numbers_and_texts_exactly(value, expected):
    s = orbelin.Structure()
    s.constants["C3"] = value
    s.dt = value
    assert type(s.dt) is np.longdouble
    assert ld_image(s.constants["C3"]) == ld_image(expected)
    assert ld_image(s.dt) == ld_image(expected)


def test_constants_are_a_live_mapping_of_ten_names():
    s = orbelin.Structure()
    constants = s.constants
    assert list(constants) == ["A1", "B1", "A2", "B2", "C2", "D2", "A3", "B3", "C3", "D3"]
    s.constants["B2"] = 3
    assert constants["B2"] == 3  # the earlier view sees the change
    constants.update({"D3": "1.5"})
    assert s.constants["D3"] == 1.5
    with pytest.raises(KeyError):
        constants["E1"] = 1
    with pytest.raises(KeyError):
        constants["a1"]
    with pytest.raises(TypeError):
        del constants["A1"]


@pytest.mark.parametrize("value, error, message", [
    ("0,1", ValueError, "'0,1' is not a valid floating point value"),
    ("abc", ValueError, "'abc' is not a valid floating point value"),
    ("", ValueError, "'' is not a valid floating point value"),
    ("1e99999", ValueError, "'1e99999' overflows"),
    ("-1e5000", ValueError, "'-1e5000' overflows"),
    pytest.param(10 ** 5000, ValueError, "the integer overflows", id="10**5000"),
    ("nan", ValueError, "must be a finite number, not nan"),
    (float("inf"), ValueError, "must be a finite number, not inf"),
    (np.longdouble("-inf"), ValueError, "must be a finite number, not -inf"),
    (True, TypeError, "True and False are no numbers"),
    (np.False_, TypeError, "True and False are no numbers"),
    (None, TypeError, "a number is needed .*, not NoneType"),
    ([1.0], TypeError, "a number is needed .*, not list"),
    (np.array([1.0, 2.0]), TypeError, "a number is needed .*, not ndarray"),
])
def test_a_value_that_is_no_finite_number_is_refused_and_changes_nothing(value, error, message):
    s = orbelin.Structure()
    s.constants["A2"] = "2"
    s.dt = "0.5"
    with pytest.raises(error, match=message):
        s.constants["A2"] = value
    with pytest.raises(error, match=message):
        s.dt = value
    if "finite" in message:
        with pytest.raises(ValueError, match="^A2 must"):
            s.constants["A2"] = value
        with pytest.raises(ValueError, match="^dt must"):
            s.dt = value
    assert (s.constants["A2"], s.dt) == (2, np.longdouble("0.5"))


def test_numpy_numbers_are_taken_as_python_numbers():
    s = orbelin.Structure()
    for value in (np.int64(3), np.float64(0.25), np.float32(0.5), np.uint8(7)):
        s.dt = value
        s.constants["D3"] = value
        assert s.dt == s.constants["D3"] == np.longdouble(value)
    assert orbelin.Simulation(s, threads=np.int64(1)).run(np.int64(2), every=np.int32(1)) == 2


@pytest.mark.parametrize("field", ["positions", "velocities"])
def test_nan_and_infinities_in_an_array_are_refused_naming_the_slot(field):
    s = orbelin.Structure()
    for bad, text in ((np.nan, "nan"), (np.inf, "inf"), (-np.inf, "-inf")):
        values = np.zeros((60, 3))
        values[24, 1] = bad
        with pytest.raises(ValueError, match=f"^{field} of slot 25 \\(row 24, y\\) must be a "
                                             f"finite number, not {text}$"):
            setattr(s, field, values)
        assert not getattr(s, field).any()
    with pytest.raises(ValueError, match="an array of shape \\(5, 3\\) does not fit \\(60, 3\\)"):
        setattr(s, field, np.zeros((5, 3)))
    with pytest.raises(TypeError, match="numbers are needed"):
        setattr(s, field, "abc")


def test_arrays_are_copies_and_assignments_widen_exactly(tmp_path):
    s = orbelin.Structure()
    positions = s.positions
    assert positions.shape == (60, 3) and positions.dtype == np.longdouble
    positions[0, 0] = 5
    assert s.positions[0, 0] == 0  # reading gave a copy
    wide = np.random.default_rng(3).uniform(-1, 1, (60, 3))  # float64
    s.velocities = wide
    assert np.array_equal(s.velocities, wide.astype(np.longdouble))
    s.positions = [1, 2, 3]  # broadcast to every slot
    assert np.array_equal(s.positions, np.tile(np.longdouble([1, 2, 3]), (60, 1)))
    with pytest.raises(ValueError):
        s.positions = np.zeros((59, 3))
    assert list(s.groups) == [1] * 20 + [2] * 20 + [3] * 20
    with pytest.raises(ValueError):
        s.groups[0] = 2
    with pytest.raises(AttributeError):
        s.groups = np.ones(60)


def test_present_keeps_the_bytes_read_from_a_file(tmp_path):
    data = bytearray(RECORD)
    data[PRESENT_OFFSET] = 2
    data[PRESENT_OFFSET + 1] = 255
    (tmp_path / "odd.orbl").write_bytes(bytes(data))
    s = orbelin.load(tmp_path / "odd.orbl")
    assert list(np.flatnonzero(s.present)) == [0, 1]
    present = s.present
    present[2] = True
    s.present = present  # slots 1 and 2 stay present: their bytes stay
    s.save(tmp_path / "saved.orbl")
    saved = (tmp_path / "saved.orbl").read_bytes()
    assert saved[PRESENT_OFFSET:PRESENT_OFFSET + 4] == bytes([2, 255, 1, 0])


def test_structures_pickle_exactly():
    s = crowd(30)
    s.constants["B3"] = np.longdouble(1) / 7
    s.velocities = np.random.default_rng(5).uniform(-1, 1, (60, 3)).astype(np.longdouble) / 3
    copy = pickle.loads(pickle.dumps(s))
    assert copy == s
    assert copy.positions.tobytes() == s.positions.tobytes()
    assert copy.velocities.tobytes() == s.velocities.tobytes()
    assert ld_image(copy.constants["B3"]) == ld_image(s.constants["B3"])
    copy.dt = 1
    assert copy != s


def test_file_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        orbelin.load(tmp_path / "missing.orbl")
    assert missing.value.filename == str(tmp_path / "missing.orbl")
    assert missing.value.strerror == "No such file or directory"
    with pytest.raises(IsADirectoryError):
        orbelin.load(tmp_path)
    (tmp_path / "short.orbl").write_bytes(bytes(RECORD - 1))
    with pytest.raises(ValueError, match="shorter than one structure record"):
        orbelin.load(tmp_path / "short.orbl")
    with pytest.raises(FileNotFoundError):
        orbelin.Structure().save(tmp_path / "no" / "such" / "folder.orbl")
