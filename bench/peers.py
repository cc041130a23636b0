"""Times the benchmark's other peers on the benchmark's own images: Pillow in
this process, from files and from memory, and ImageMagick's convert as one
process a run, from files. Run by the benchmark program, which writes the
images and reads the answer; never run by the tests.

Usage: peers.py JOBS ROUNDS IM_ROUNDS

Each line of JOBS is one path:
  decode NAME TGA
  encode NAME PIXELS MODE WIDTH HEIGHT RLE OUT
(MODE is Pillow's L, RGB or RGBA; PIXELS holds the host pixels, top row
first; RLE is 0 or 1.) Each answer line is
  NAME PEER WHERE SECONDS
with PEER Pillow or ImageMagick, WHERE file or memory, SECONDS the median of
ROUNDS runs after one warm-up (IM_ROUNDS for ImageMagick, which is slow).
A peer that is missing is named once on a line "missing PEER WHY", and a path
a peer refuses on a line "refused NAME PEER WHY".
"""

import io
import shutil
import statistics
import subprocess
import sys
import time


def median_seconds(rounds, run):
    run()
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def pillow_paths(job, image_module):
    """The Pillow runs of one job, by where they work."""
    if job[0] == "decode":
        path = job[2]
        with open(path, "rb") as handle:
            contents = handle.read()

        def from_file():
            # Opened from a file object: by name, Pillow maps an uncompressed
            # file and leaves its pages untouched, which decodes nothing.
            with open(path, "rb") as stream, image_module.open(stream) as image:
                image.load()

        def from_memory():
            with image_module.open(io.BytesIO(contents)) as image:
                image.load()

        return {"file": from_file, "memory": from_memory}

    _, _, pixels, mode, width, height, rle, out = job
    with open(pixels, "rb") as handle:
        image = image_module.frombytes(mode, (int(width), int(height)), handle.read())
    compression = "tga_rle" if rle == "1" else None

    def to_file():
        image.save(out, format="TGA", compression=compression)

    def to_memory():
        image.save(io.BytesIO(), format="TGA", compression=compression)

    return {"file": to_file, "memory": to_memory}


def magick_command():
    """ImageMagick's command, preferring names that are the program itself."""
    for name in ("magick", "convert-im6.q16", "convert"):
        found = shutil.which(name)
        if found:
            return [found]
    return None


def magick_run(job, command):
    if job[0] == "decode":
        # null: decodes every pixel and writes nothing.
        arguments = command + [job[2], "null:"]
    else:
        _, _, pixels, mode, width, height, rle, out = job
        kind = {"L": "gray", "RGB": "rgb", "RGBA": "rgba"}[mode]
        arguments = command + ["-size", f"{width}x{height}", "-depth", "8", f"{kind}:{pixels}"]
        arguments += ["-compress", "RLE" if rle == "1" else "None", out]

    def run():
        subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    return run


def main():
    jobs_path, rounds, magick_rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(jobs_path, encoding="utf-8") as handle:
        jobs = [line.split() for line in handle if line.strip()]

    try:
        from PIL import Image  # pylint: disable=import-outside-toplevel
    except ImportError as error:
        Image = None
        print(f"missing Pillow {error}", flush=True)
    command = magick_command()
    if command is None:
        print("missing ImageMagick no magick or convert command", flush=True)

    for job in jobs:
        name = job[1]
        if Image is not None:
            try:
                for where, run in pillow_paths(job, Image).items():
                    print(f"{name} Pillow {where} {median_seconds(rounds, run):.6f}", flush=True)
            except (OSError, ValueError) as error:
                print(f"refused {name} Pillow {str(error).replace(' ', '_')}", flush=True)
        if command is not None:
            try:
                seconds = median_seconds(magick_rounds, magick_run(job, command))
                print(f"{name} ImageMagick file {seconds:.6f}", flush=True)
            except (OSError, subprocess.CalledProcessError) as error:
                print(f"refused {name} ImageMagick {type(error).__name__}", flush=True)


if __name__ == "__main__":
    main()
