"""Pillow as a peer of the tgaiff tests.

  pillow_peer.py write SOURCE.pam OUT.tga MODE COMPRESSION ORIENTATION [ID]
      Saves the PAM image as a TGA file in Pillow mode MODE (1, L, LA, P,
      RGB, RGBA; P builds an exact palette of the colours), COMPRESSION
      "none" or "tga_rle", ORIENTATION 1 (top row first) or -1 (bottom row
      first), with ID (text) as its image ID field when given.
  pillow_peer.py decode IN FORMAT OUT.pam
      Opens IN, checks that Pillow reads it as FORMAT (TGA, PNG), and writes
      its pixels as an RGB_ALPHA PAM file.
  pillow_peer.py describe IN.tga
      Prints what Pillow reads from the file's header: "orientation N",
      "id_section HEX" and "palette N" (entries; 0 without a palette).
"""
import sys

from PIL import Image

MODES_BY_DEPTH = {1: "L", 2: "LA", 3: "RGB", 4: "RGBA"}


def read_pam(path):
    with open(path, "rb") as source:
        data = source.read()
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = dict(line.split(" ", 1) for line in data[:end].decode().splitlines()[1:-1])
    size = (int(fields["WIDTH"]), int(fields["HEIGHT"]))
    return Image.frombytes(MODES_BY_DEPTH[int(fields["DEPTH"])], size, data[end:])


def exact_palette(image):
    colors = list(dict.fromkeys(image.getdata()))
    if len(colors) > 256:
        raise SystemExit(f"{len(colors)} colours do not fit a palette")
    index = {color: at for at, color in enumerate(colors)}
    mapped = Image.new("P", image.size)
    mapped.putdata([index[color] for color in image.getdata()])
    mapped.putpalette([sample for color in colors for sample in color])
    return mapped


def write(source, target, mode, compression, orientation, id_section=None):
    image = read_pam(source)
    if mode == "P":
        image = exact_palette(image.convert("RGB"))
    elif mode == "1":
        image = image.convert("L").point(lambda value: 255 if value >= 128 else 0).convert("1")
    elif image.mode != mode:
        raise SystemExit(f"the source is {image.mode}, not {mode}")
    options = {"orientation": int(orientation)}
    if id_section is not None:
        options["id_section"] = id_section.encode()
    if compression != "none":
        options["compression"] = compression
    image.save(target, format="TGA", **options)


def decode(source, expected_format, target):
    with Image.open(source) as image:
        if image.format != expected_format:
            raise SystemExit(f"{source}: read as {image.format}, not {expected_format}")
        rgba = image.convert("RGBA")
    header = f"P7\nWIDTH {rgba.width}\nHEIGHT {rgba.height}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
    with open(target, "wb") as out:
        out.write(header.encode() + rgba.tobytes())


def describe(source):
    with Image.open(source) as image:
        palette = image.getpalette()
        print(f"orientation {image.info['orientation']}")
        print(f"id_section {image.info.get('id_section', b'').hex()}")
        print(f"palette {0 if palette is None else len(palette) // 3}")


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(*sys.argv[2:])
    elif sys.argv[1] == "describe":
        describe(sys.argv[2])
    else:
        decode(*sys.argv[2:5])
