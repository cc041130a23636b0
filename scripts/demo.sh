#!/usr/bin/env bash
# The main job: builds the plug-in and the tgaiff tool, makes a sample TGA
# with the tool from a generated picture, prints what the plug-in reports
# about it, and converts it to PNG. As root it first installs the Debian
# packages that are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh

require_packages cmake ninja-build g++ libpng-dev

build=build/demo
echo "== building the plug-in and the tool in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
tool=$build/tgaiff

sample=$build/sample
mkdir -p "$sample"
# A 256 x 160 picture: hue across, brightness down, and a grey band at the bottom.
awk 'BEGIN {
    width = 256; height = 160
    print "P3"; print width, height; print 255
    for (y = 0; y < height; y++) {
        for (x = 0; x < width; x++) {
            if (y >= 128) { v = x; r = v; g = v; b = v }
            else {
                h = x * 6 / width; s = int(h); f = h - s; light = 255 - y
                up = int(light * f); down = int(light * (1 - f))
                if (s == 0) { r = light; g = up; b = 0 }
                else if (s == 1) { r = down; g = light; b = 0 }
                else if (s == 2) { r = 0; g = light; b = up }
                else if (s == 3) { r = 0; g = down; b = light }
                else if (s == 4) { r = up; g = 0; b = light }
                else { r = light; g = 0; b = down }
            }
            print r, g, b
        }
    }
}' >"$sample/sample.ppm"

echo "== the tool writes a run-length TGA through the plug-in"
"$tool" convert "$sample/sample.ppm" "$sample/sample.tga" --rle
echo "== what the plug-in reports about it"
"$tool" info "$sample/sample.tga"
"$tool" check "$sample/sample.tga"
echo "== the TGA, read back through the plug-in, as PNG"
"$tool" convert "$sample/sample.tga" "$sample/sample.png"
echo "PNG written to $(cd "$sample" && pwd -P)/sample.png"
