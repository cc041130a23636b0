// The peers that run outside this program, Pillow and ImageMagick, timed by
// bench/peers.py on the same image files in the same run: the program lists
// the paths, the script answers with medians, or says which peer is missing.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace tgaiff::bench {

class OtherPeers {
public:
    void AddDecode(const std::string &name, const std::string &tga);
    // `mode` is Pillow's name of the layout: L, RGB or RGBA.
    void AddEncode(const std::string &name, const std::string &pixels, const char *mode, int width,
                   int height, bool rle, const std::string &out);

    // Runs the script with `python` over the paths listed; false when it
    // could not be run at all (then every figure stays 0 and Notes says why).
    bool Measure(const std::string &python, const std::string &script, const std::string &jobsPath,
                 int rounds, int magickRounds);

    // Median seconds of `peer` ("Pillow", "ImageMagick") on the path, from
    // "file" or "memory"; 0 when it has none.
    [[nodiscard]] double Seconds(const std::string &name, const std::string &peer,
                                 const std::string &where) const;

    // Peers missing and paths refused, as the script said them.
    [[nodiscard]] const std::vector<std::string> &Notes() const { return notes_; }

private:
    std::vector<std::string> jobs_;
    std::map<std::tuple<std::string, std::string, std::string>, double> seconds_;
    std::vector<std::string> notes_;
};

}  // namespace tgaiff::bench
