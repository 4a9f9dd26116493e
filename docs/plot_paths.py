#!/usr/bin/python3
"""Plots the particles' paths in the x-y plane from an orbelin-replay
trajectory (.xyz or .csv), one line per slot in its group's colour.

    python3 docs/plot_paths.py run.xyz paths.png

Needs matplotlib (Debian: python3-matplotlib); not part of the build or tests.
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

# The program's group colours: yellow, fuchsia, aqua.
COLOURS = {1: "#ffff00", 2: "#ff00ff", 3: "#00ffff"}


def read_paths(path):
    """slot -> (group, [x...], [y...])"""
    paths = {}

    def add(slot, group, x, y):
        entry = paths.setdefault(slot, (group, [], []))
        entry[1].append(float(x))
        entry[2].append(float(y))

    with open(path) as f:
        if path.lower().endswith(".csv"):
            next(f)
            for line in f:
                step, time, slot, group, x, y = line.split(",")[:6]
                add(int(slot), int(group), x, y)
        else:
            for count in f:
                next(f)  # the comment line: step, time and switches
                for _ in range(int(count)):
                    w = next(f).split()
                    add(int(w[7]), int(w[8]), w[1], w[2])
    return paths


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: plot_paths.py TRAJECTORY.xyz|.csv OUT.png")
    paths = read_paths(sys.argv[1])
    fig, ax = plt.subplots(figsize=(6, 6), dpi=100)
    fig.patch.set_facecolor("black")
    ax.set_facecolor("black")
    for slot, (group, xs, ys) in sorted(paths.items()):
        ax.plot(xs, ys, color=COLOURS[group], linewidth=0.8)
        ax.plot(xs[-1:], ys[-1:], "o", color=COLOURS[group], markersize=3)
    ax.set_aspect("equal")
    ax.set_xlabel("x", color="white")
    ax.set_ylabel("y", color="white")
    ax.tick_params(colors="white")
    for side in ax.spines.values():
        side.set_color("white")
    handles = [plt.Line2D([], [], color=c, label="group %d" % g) for g, c in COLOURS.items()]
    ax.legend(handles=handles, facecolor="black", labelcolor="white", loc="upper right")
    fig.tight_layout()
    fig.savefig(sys.argv[2], facecolor=fig.get_facecolor())


if __name__ == "__main__":
    main()
