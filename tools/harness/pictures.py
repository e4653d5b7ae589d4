"""Pictures compared pixel by pixel, with the parts that move (the scrolling banner) left out."""

import subprocess
import tempfile
from pathlib import Path


def differing_pixels(picture, reference, masks=()):
    """How many pixels of `picture` differ from `reference` outside the masks (x, y, width,
    height), which are painted black in both first. A picture of another size differs in every
    pixel of the reference."""
    size = [subprocess.run(["identify", "-format", "%w %h", str(p)], capture_output=True, text=True,
                           check=True).stdout for p in (picture, reference)]
    if size[0] != size[1]:
        w, h = map(int, size[1].split())
        return w * h
    with tempfile.TemporaryDirectory() as tmp:
        copies = []
        for n, path in enumerate((picture, reference)):
            copy = Path(tmp) / f"{n}.png"
            command = ["convert", str(path), "-fill", "black"]
            for x, y, w, h in masks:
                command += ["-draw", f"rectangle {x},{y} {x + w - 1},{y + h - 1}"]
            subprocess.run(command + [str(copy)], check=True)
            copies.append(str(copy))
        # compare writes the count on standard error, and exits 1 when the pictures differ.
        out = subprocess.run(["compare", "-metric", "AE", *copies, "null:"], capture_output=True, text=True)
    return int(float(out.stderr.split()[0]))
