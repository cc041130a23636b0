"""The Python part of the benchmark: tgaiff's package against Pillow and imageio on the same images,
the Pillow plug-in against Pillow's own TGA code, and threads of imread against one; then the chart of
every ratio of the run, the C benchmark's (from its output, when given) and these, as docs/speed.png.
Run by bench/run.sh; never by the tests.

Usage: python_bench.py [--size N] [--repetitions N] [--c-output FILE] [--chart PNG]
"""

import argparse
import io
import os
import re
import sys
import tempfile
import threading

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "python"))

import imageio  # noqa: E402
from peers import median_seconds  # noqa: E402
import tgaiff  # noqa: E402
import tgaiff.pillow  # noqa: E402
from PIL import Image, TgaImagePlugin  # noqa: E402, F401 - Pillow's own TGA code, timed against tgaiff's

PILLOW_OWN = (Image.OPEN["TGA"], Image.SAVE["TGA"])


def pillow_own():
    Image.OPEN["TGA"], Image.SAVE["TGA"] = PILLOW_OWN


def pillow_through_tgaiff():
    tgaiff.pillow.register()


# Images: the same kinds as the C benchmark's, made here.


def photo(side, generator):
    """Gradients, slow waves and a little noise: neighbours close but seldom equal."""
    axis = numpy.arange(side, dtype=numpy.int32)
    along_x = (40 * numpy.sin(axis / 97.0)).astype(numpy.int32)
    along_y = (35 * numpy.sin(axis / 151.0)).astype(numpy.int32)
    noise = generator.integers(-3, 5, (side, side, 3), dtype=numpy.int32)
    image = numpy.empty((side, side, 3), numpy.int32)
    image[..., 0] = (axis * 180 // side + 40)[None, :] + along_y[:, None]
    image[..., 1] = (axis * 200 // side + 20)[:, None] + along_x[None, :]
    image[..., 2] = (axis[:, None] + axis[None, :]) * 150 // (2 * side) + 60 + (along_x[None, :] + along_y[:, None]) // 2
    image += noise
    return numpy.clip(image, 0, 255).astype(numpy.uint8)


def flat(side, generator):
    """A sky and 120 rectangles and discs of one colour each, the later over the earlier."""
    image = numpy.empty((side, side, 3), numpy.uint8)
    image[...] = (120, 190, 250)
    scale = max(1, side // 16)
    for shape in range(120):
        colour = generator.integers(0, 256, 3)
        cx, cy = generator.integers(0, side, 2)
        radius = int(generator.integers(scale // 2, 3 * scale + 1))
        y0, y1, x0, x1 = max(0, cy - radius), min(side, cy + radius), max(0, cx - radius), min(side, cx + radius)
        if shape % 2:
            y, x = numpy.ogrid[y0:y1, x0:x1]
            inside = (x - cx) ** 2 + (y - cy) ** 2 < radius * radius
            image[y0:y1, x0:x1][inside] = colour
        else:
            image[y0:y1, x0:x1] = colour
    return image


def grey(rgb):
    weights = numpy.array([77, 150, 29], numpy.uint32)
    return ((rgb.astype(numpy.uint32) * weights).sum(axis=2) >> 8).astype(numpy.uint8)


def with_alpha(rgb):
    alpha = numpy.linspace(64, 255, rgb.shape[1]).astype(numpy.uint8)
    return numpy.concatenate([rgb, numpy.broadcast_to(alpha[None, :, None], rgb.shape[:2] + (1,))], axis=2)


def median_ms(repetitions, run):
    return 1000 * median_seconds(repetitions, run)


class Results:
    def __init__(self):
        self.rows = []
        self.targets = []
        self.ratios = []

    def target(self, what, worst, where, needs):
        self.targets.append((what, worst, where, needs))


def reading(images, folder, repetitions, results):
    print("\nreading: tgaiff.imread, numpy.asarray(Image.open(path)) by Pillow's own code, imageio.imread (ms)")
    print(f"{'image':28} {'tgaiff':>8} {'Pillow':>8} {'imageio':>8} {'x Pillow':>9} {'x imageio':>10}")
    pillow_own()
    worst = {"rle": (99.0, ""), "raw": (99.0, "")}
    for name, pixels in images.items():
        for compression in ("raw", "rle"):
            path = os.path.join(folder, f"{name}-{compression}.tga")
            tgaiff.imwrite(path, pixels, compression="rle" if compression == "rle" else None)
            ours = median_ms(repetitions, lambda: tgaiff.imread(path))
            theirs = median_ms(repetitions, lambda: numpy.asarray(Image.open(path)))
            imageio_ms = median_ms(repetitions, lambda: imageio.imread(path, format="TGA-PIL"))
            label = f"{compression} {name}"
            print(f"{label:28} {ours:8.1f} {theirs:8.1f} {imageio_ms:8.1f} {theirs / ours:9.2f} {imageio_ms / ours:10.2f}")
            results.ratios += [("imread", label, "Pillow", theirs / ours), ("imread", label, "imageio", imageio_ms / ours)]
            if theirs / ours < worst[compression][0]:
                worst[compression] = (theirs / ours, label)
    results.target("imread, run-length: x Pillow", *worst["rle"], 2.0)
    results.target("imread, raw: x Pillow", *worst["raw"], 1.5)


def writing(images, folder, repetitions, results):
    print("\nwriting: tgaiff.imwrite, Image.fromarray(...).save(...) by Pillow's own code, imageio.imwrite (ms; sizes in bytes)")
    print(f"{'image':28} {'tgaiff':>8} {'Pillow':>8} {'imageio':>8} {'x imageio':>10} {'x Pillow':>9} {'tgaiff size':>12} {'Pillow size':>12}")
    pillow_own()
    worst = (99.0, "")
    sizes_ok = True
    for name, pixels in images.items():
        for compression in ("raw", "rle"):
            ours_path = os.path.join(folder, f"out-tgaiff-{name}.tga")
            theirs_path = os.path.join(folder, f"out-pillow-{name}.tga")
            imageio_path = os.path.join(folder, f"out-imageio-{name}.tga")
            rle = compression == "rle"
            options = {"compression": "rle", "packets": "compact"} if rle else {}
            ours = median_ms(repetitions, lambda: tgaiff.imwrite(ours_path, pixels, **options))
            theirs = median_ms(repetitions, lambda: Image.fromarray(pixels).save(theirs_path, rle=rle))
            # imageio passes no options to Pillow's TGA writer: it writes uncompressed files only.
            imageio_ms = None if rle else median_ms(repetitions, lambda: imageio.imwrite(imageio_path, pixels, format="TGA-PIL"))
            # Pillow's files end with a 26-byte footer, which tgaiff does not write.
            ours_size, theirs_size = os.path.getsize(ours_path), os.path.getsize(theirs_path) - 26
            label = f"{compression} {name}" + (", compact" if rle else "")
            imageio_columns = f"{'-':>8} {'-':>10}" if imageio_ms is None else f"{imageio_ms:8.1f} {imageio_ms / ours:10.2f}"
            print(f"{label:28} {ours:8.1f} {theirs:8.1f} {imageio_columns} {theirs / ours:9.2f} {ours_size:12} {theirs_size:12}")
            results.ratios.append(("imwrite", label, "Pillow", theirs / ours))
            if imageio_ms is not None:
                results.ratios.append(("imwrite", label, "imageio", imageio_ms / ours))
            if rle:
                sizes_ok = sizes_ok and ours_size <= theirs_size
                if theirs / ours < worst[0]:
                    worst = (theirs / ours, label)
    results.target("imwrite, compact packets: x Pillow's run-length save", *worst, 2.0)
    results.targets.append(("imwrite, compact packets: files no larger than Pillow's", 1.0 if sizes_ok else 0.0, "", 1.0))


def pillow_plugin(images, folder, repetitions, results):
    print("\nPillow: Image.open(...).load() through tgaiff.pillow against Pillow's own TGA code (ms)")
    print(f"{'image':40} {'through tgaiff':>15} {'Pillow own':>11} {'x':>6}")
    cases = []
    for name in ("photo", "photo RGBA"):
        for compression in ("raw", "rle"):
            cases.append((f"{compression} {name}, path", images[name], compression, False))
    grey_image = images["grey"]
    # Pillow maps uncompressed L and P files opened by name without decoding them: from a file object it cannot.
    cases.append(("raw grey, file object", grey_image, "raw", True))
    cases.append(("raw grey colour-mapped, file object", grey_image, "palette", True))
    cases.append(("rle grey, path", grey_image, "rle", False))
    # The files above are tgaiff's, in its standard packets; these, the run-length files Pillow writes.
    for name in ("photo", "photo RGBA"):
        cases.append((f"rle {name}, Pillow's file, path", images[name], "pillow rle", False))
    worst = {"raw": (99.0, ""), "rle": (99.0, "")}
    palette = numpy.stack([numpy.arange(256, dtype=numpy.uint8)] * 3, axis=1)
    for label, pixels, compression, from_file_object in cases:
        path = os.path.join(folder, f"pillow-{label.replace(',', '').replace(' ', '-')}.tga")
        if compression == "pillow rle":
            pillow_own()
            Image.fromarray(pixels).save(path, rle=True)
        else:
            tgaiff.imwrite(
                path,
                pixels,
                compression="rle" if compression == "rle" else None,
                palette=palette if compression == "palette" else None,
            )
        contents = open(path, "rb").read() if from_file_object else None

        def run():
            with Image.open(io.BytesIO(contents) if from_file_object else path) as image:
                image.load()

        pillow_through_tgaiff()
        ours = median_ms(repetitions, run)
        pillow_own()
        theirs = median_ms(repetitions, run)
        print(f"{label:40} {ours:15.1f} {theirs:11.1f} {theirs / ours:6.2f}")
        results.ratios.append(("Pillow plug-in", label, "Pillow's own", theirs / ours))
        kind = "rle" if "rle" in compression else "raw"
        if "RGB" in label or "photo" in label or kind == "rle":
            if theirs / ours < worst[kind][0]:
                worst[kind] = (theirs / ours, label)
    results.target("Pillow plug-in open+load, uncompressed RGB and RGBA: x Pillow's own", *worst["raw"], 1.0)
    results.target("Pillow plug-in open+load, run-length: x Pillow's own", *worst["rle"], 1.5)


def threads(images, folder, repetitions, results):
    path = os.path.join(folder, "threads-rle-photo.tga")
    tgaiff.imwrite(path, images["photo"], compression="rle")
    reads = 8

    def one_thread():
        for _ in range(reads):
            tgaiff.imread(path)

    def four_threads():
        workers = [threading.Thread(target=one_thread) for _ in range(4)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()

    single = median_ms(repetitions, one_thread)
    quad = median_ms(repetitions, four_threads)
    ratio = 4 * single / quad
    processors = os.cpu_count() or 1
    print(f"\nthreads: {reads} imread of the run-length photo in one thread {single:.0f} ms; "
          f"{reads} in each of 4 threads {quad:.0f} ms: throughput x {ratio:.2f} ({processors} processors)")
    results.ratios.append(("threads", "4 threads of imread, rle photo", "one thread", ratio))
    if processors >= 4:
        results.target("4 threads of imread: throughput x one thread", ratio, "rle photo", 2.5)


C_TABLE_PEERS = {"stb": 3, "Pillow": 5, "ImageMagick": 7}


def c_ratios(path):
    """The C benchmark's ratios by file, peer's time over tgaiff's, from the decoding and encoding tables."""
    ratios = []
    table = None
    for line in open(path, encoding="utf-8", errors="replace"):
        heading = re.match(r"(decoding|encoding) \(ms", line)
        if heading:
            table = heading.group(1)
            continue
        if table is None or not line.strip():
            if line.strip() == "":
                table = None
            continue
        name, values = line[:34].strip(), line[34:].split()
        if name in ("path", "") or len(values) < 8:
            continue
        try:
            ours = float(values[1])
        except ValueError:
            continue
        # Times of small images round to 0.0 ms: no ratio.
        if ours <= 0:
            continue
        for peer, column in C_TABLE_PEERS.items():
            if values[column] != "-" and float(values[column]) > 0:
                ratios.append((f"C {table}", name, peer, float(values[column]) / ours))
    return ratios


def chart(results, path):
    import matplotlib

    matplotlib.use("Agg")
    from matplotlib import pyplot

    groups = {}
    for part, label, peer, ratio in results.ratios:
        groups.setdefault(part, []).append((label, peer, ratio))
    peers = sorted({peer for _, _, peer, _ in results.ratios})
    colours = dict(zip(peers, pyplot.get_cmap("tab10").colors))
    rows = sum(len({label for label, _, _ in items}) for items in groups.values())
    figure, axes = pyplot.subplots(len(groups), 1, figsize=(9, 1.2 + 0.32 * rows + 0.5 * len(groups)),
                                   gridspec_kw={"height_ratios": [len({l for l, _, _ in items}) + 1 for items in groups.values()]})
    axes = numpy.atleast_1d(axes)
    for axis, (part, items) in zip(axes, groups.items()):
        labels = list(dict.fromkeys(label for label, _, _ in items))
        part_peers = list(dict.fromkeys(peer for _, peer, _ in items))
        height = 0.8 / len(part_peers)
        for slot, peer in enumerate(part_peers):
            values = {label: ratio for label, who, ratio in items if who == peer}
            ys = [row + slot * height for row, label in enumerate(labels) if label in values]
            axis.barh(ys, [values[label] for label in labels if label in values], height, color=colours[peer], label=peer)
        axis.set_yticks([row + 0.4 - height / 2 for row in range(len(labels))], labels, fontsize=7)
        axis.invert_yaxis()
        axis.set_xscale("log")
        axis.axvline(1.0, color="black", linewidth=0.8)
        if part == "threads":
            axis.set_title("threads: imread throughput of 4 threads / one thread's", fontsize=8)
        else:
            axis.set_title(f"{part}: peer's time / tgaiff's (above 1: tgaiff faster)", fontsize=8)
        axis.tick_params(axis="x", labelsize=7)
        axis.legend(fontsize=7, loc="lower right")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    print(f"\nchart: {path}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=4096)
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--c-output")
    parser.add_argument("--chart")
    arguments = parser.parse_args()
    side = arguments.size
    generator = numpy.random.default_rng(12345)
    rgb = photo(side, generator)
    images = {"photo": rgb, "flat": flat(side, generator), "grey": grey(rgb)}
    print(f"tgaiff Python benchmark: {side} x {side} images, median of {arguments.repetitions} runs after one warm-up")
    print(f"library: {tgaiff.library_path}; numpy {numpy.__version__}, Pillow {Image.__version__}, imageio {imageio.__version__}")
    results = Results()
    folder_base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(prefix="tgaiff-python-bench-", dir=folder_base) as folder:
        reading(images, folder, arguments.repetitions, results)
        writing(images, folder, arguments.repetitions, results)
        plugin_images = dict(images, **{"photo RGBA": with_alpha(rgb)})
        pillow_plugin(plugin_images, folder, arguments.repetitions, results)
        threads(images, folder, arguments.repetitions, results)
    pillow_own()
    print("\ntargets (ratios of this run)")
    for what, worst, where, needs in results.targets:
        met = "met " if worst >= needs else "NOT "
        place = f" ({where})" if where else ""
        print(f"{met} {what:66} worst {worst:.2f}{place}; needs >= {needs:.2f}")
    if arguments.chart:
        if arguments.c_output:
            results.ratios = c_ratios(arguments.c_output) + results.ratios
        chart(results, arguments.chart)


if __name__ == "__main__":
    main()
