"""TGA files built byte by byte for the tests: a header, then the ID field, map and pixels given."""

import struct


def tga(image_type, width, height, depth, pixels=b"", *, descriptor=0, image_id=b"", color_map=b"",
        map_first=0, map_length=0, map_depth=0):
    header = struct.pack(
        "<BBBHHBHHHHBB",
        len(image_id),
        1 if map_depth else 0,
        image_type,
        map_first,
        map_length,
        map_depth,
        0,
        0,
        width,
        height,
        depth,
        descriptor,
    )
    return header + image_id + color_map + pixels


def raw_packets(pixels, pixel_bytes):
    """Run-length data of raw packets only (up to 128 pixels each)."""
    out = bytearray()
    step = 128 * pixel_bytes
    for start in range(0, len(pixels), step):
        piece = pixels[start : start + step]
        out.append(len(piece) // pixel_bytes - 1)
        out += piece
    return bytes(out)
