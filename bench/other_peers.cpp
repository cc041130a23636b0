/*
 * Collects decode and encode jobs as lines of text, writes them to a file and has an external
 * script time them. The script's answers come back through a pipe and are sorted into figures,
 * keyed by path name, peer and place, and notes. Jobs must be added before Measure, and Seconds
 * finds figures only after it. Names pass through Key both when a job is added and when a figure
 * is looked up, so the two match.
 */
#include "other_peers.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tgaiff::bench {

namespace {

// The script splits its lines at blanks: a path's name becomes one word.
std::string Key(std::string name) {
    // "RGB 24, rle" becomes "RGB_24__rle", one underscore for each blank or comma.
    for (char &c : name) {
        if (c == ' ' || c == ',') {
            c = '_';
        }
    }
    return name;
}

}  // namespace

void OtherPeers::AddDecode(const std::string &name, const std::string &tga) {
    jobs_.push_back("decode " + Key(name) + " " + tga);
}

void OtherPeers::AddEncode(const std::string &name, const std::string &pixels, const char *mode, int width,
                           int height, bool rle, const std::string &out) {
    std::ostringstream job;
    job << "encode " << Key(name) << " " << pixels << " " << mode << " " << width << " " << height << " "
        << (rle ? 1 : 0) << " " << out;
    jobs_.push_back(job.str());
}

bool OtherPeers::Measure(const std::string &python, const std::string &script, const std::string &jobsPath,
                         int rounds, int magickRounds) {
    // With nothing listed the script is not started, and this counts as success.
    if (jobs_.empty()) {
        return true;
    }
    {
        std::ofstream jobs(jobsPath);
        for (const std::string &job : jobs_) {
            jobs << job << "\n";
        }
        if (!jobs) {
            notes_.push_back("Pillow and ImageMagick not measured: cannot write " + jobsPath);
            return false;
        }
    }
    const std::string command = "'" + python + "' '" + script + "' '" + jobsPath + "' " +
                                std::to_string(rounds) + " " + std::to_string(magickRounds);
    FILE *answer = popen(command.c_str(), "r");
    if (answer == nullptr) {
        notes_.push_back("Pillow and ImageMagick not measured: cannot run " + python);
        return false;
    }
    char text[512];
    while (std::fgets(text, sizeof text, answer) != nullptr) {
        std::istringstream line(text);
        std::string first;
        // The first word tells the kinds of line apart: "missing" or "refused" opens a note,
        // anything else is taken as a path name.
        line >> first;
        if (first == "missing" || first == "refused") {
            notes_.push_back(text);
            // Strips the newline that fgets keeps. For a text of newlines alone the search gives
            // npos, and adding 1 wraps to 0, which empties the note.
            notes_.back().erase(notes_.back().find_last_not_of('\n') + 1);
            continue;
        }
        std::string peer;
        std::string where;
        double seconds = 0;
        // A figure needs a peer, a place and a number after the name; a line without them is
        // passed over. A repeated key replaces the earlier figure.
        if (line >> peer >> where >> seconds) {
            seconds_[{first, peer, where}] = seconds;
        }
    }
    // pclose waits for the script to end and returns its status, so a failure after some answers
    // is noticed too.
    if (pclose(answer) != 0) {
        notes_.push_back("the peers' script ended with a failure: " + command);
        return false;
    }
    return true;
}

double OtherPeers::Seconds(const std::string &name, const std::string &peer, const std::string &where) const {
    const auto found = seconds_.find({Key(name), peer, where});
    return found == seconds_.end() ? 0 : found->second;
}

}  // namespace tgaiff::bench
