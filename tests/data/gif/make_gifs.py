#!/usr/bin/env python3
"""Makes the GIF test images with gifbuild (Debian package giflib-tools).

grid.gif: 6 x 4 pixels of a 256-colour palette, with a comment and a graphic
control extension before the image; the indices are those of GRID below.
wide.gif: 80 x 60 pixels of pseudo-random indices, row by row from the top
left: v = (1103515245 v + 12345) mod 2^31 from v = 1, index = (v >> 16) % 256;
so many distinct runs that the codes widen to 12 bits and the encoder clears
its full table. A graphic control extension follows the image.
"""
import subprocess

GRID = [
    [0, 10, 20, 30, 40, 50],
    [127, 128, 250, 251, 255, 60],
    [1, 2, 3, 4, 5, 6],
    [200, 100, 50, 25, 12, 6],
]


def palette():
    return "".join(f"\trgb {i} {i} {i}\n" for i in range(256))


def spec(rows, extensions=""):
    height, width = len(rows), len(rows[0])
    raster = "".join("".join(f"{v:02x}" for v in row) + "\n" for row in rows)
    return (f"screen width {width}\nscreen height {height}\nscreen colors 256\nscreen background 0\n"
            f"screen map\n{palette()}end\n\n"
            f"image\nimage top 0\nimage left 0\nimage bits {width} by {height} hex\n{raster}{extensions}")


def build(name, text):
    with open(name, "wb") as out:
        subprocess.run(["gifbuild"], input=text.encode(), stdout=out, check=True)


build("grid.gif", spec(GRID, "comment\nradar composite\nend\n"))
def pseudo_random(width, height):
    v, rows = 1, []
    for _ in range(height):
        row = []
        for _ in range(width):
            v = (1103515245 * v + 12345) % 2**31
            row.append((v >> 16) % 256)
        rows.append(row)
    return rows


build("wide.gif", spec(pseudo_random(80, 60), "graphics control\ndisposal mode 0\ndelay 5\nend\n"))
