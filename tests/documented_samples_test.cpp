// What the host guide and the public header say each sample mode gives for
// the 5-bit values 0 and 31 is what the plug-in delivers: the figures are
// read from the documents and compared with lines read through the plug-in.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

class DocumentedSamplesTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

std::string FileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The words of a comment or a paragraph, one space apart, without the
// comment's leading stars.
std::string Words(const std::string &text) {
    std::istringstream in(text);
    std::string words;
    for (std::string word; in >> word;) {
        if (word != "*") {
            words += (words.empty() ? "" : " ") + word;
        }
    }
    return words;
}

// The cells of the guide's table row that starts with `name`, trimmed.
std::vector<std::string> TableRow(const std::string &guide, const std::string &name) {
    std::istringstream lines(guide);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `" + name + "`", 0) != 0) {
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            cells.push_back(Words(cell));
        }
        return cells;
    }
    return {};
}

// One pixel of 5-bit samples 0 and one of 31 in every field, as stored.
const Bytes kStored = {0x00, 0x00, 0xFF, 0x7F};

// The host line of the two pixels in `mode`.
Bytes LineInMode(int32_t mode) {
    TgaSpec spec;
    spec.pixelDepth = 16;
    spec.width = 2;
    spec.pixels = kStored;
    MemoryFile file(BuildTga(spec));
    const int32_t handle = OpenForReading(file);
    EXPECT_GT(handle, 0);
    EXPECT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, mode, 0, nullptr), IFF_OK);
    const Lines line = GetLines(handle, 1, LineBytesOf(handle));
    EXPECT_EQ(line.status, IFF_OK);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    return line.bytes;
}

TEST_F(DocumentedSamplesTest, TheGuideAndTheHeaderGiveWhatEachModeReadsFor0And31) {
    const std::string guide = FileText(std::string(TGAIFF_TESTS_DIR) + "/../docs/host-guide.md");
    const std::string header = Words(FileText(std::string(TGAIFF_TESTS_DIR) + "/../include/tgaiff.h"));
    const char *const names[] = {"IFF_SAMPLES_RAW", "IFF_SAMPLES_UNSCALED", "IFF_SAMPLES_SHIFTED",
                                 "IFF_SAMPLES_REPLICATED", "IFF_SAMPLES_SCALED"};

    // Mode 0 hands over the stored words, the samples in their five bits.
    EXPECT_EQ(LineInMode(IFF_SAMPLES_RAW), kStored);
    const std::vector<std::string> raw = TableRow(guide, names[0]);
    ASSERT_EQ(raw.size(), 4u) << "mode, what arrives, 0, 31";
    EXPECT_EQ(raw[2], "0 in the word's five bits");
    EXPECT_EQ(raw[3], "31 in the word's five bits");
    EXPECT_NE(header.find("mode 0 leaves both in the file's word"), std::string::npos);

    std::string readsOf31;
    for (int32_t mode = IFF_SAMPLES_UNSCALED; mode <= IFF_SAMPLES_SCALED; ++mode) {
        SCOPED_TRACE(names[mode]);
        const Bytes line = LineInMode(mode);
        ASSERT_EQ(line.size(), 6u);
        EXPECT_EQ(Bytes(line.begin(), line.begin() + 3), Bytes(3, line[0])) << "one value for all three";
        EXPECT_EQ(Bytes(line.begin() + 3, line.end()), Bytes(3, line[3]));
        EXPECT_EQ(line[0], 0) << "0 reads 0 in every mode";
        const std::vector<std::string> row = TableRow(guide, names[mode]);
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(row[2], std::to_string(line[0]));
        EXPECT_EQ(row[3], std::to_string(line[3]));
        const std::string value = std::to_string(line[3]) + " in mode " + std::to_string(mode);
        readsOf31 += readsOf31.empty() ? value : (mode == IFF_SAMPLES_SCALED ? " and " : ", ") + value;
    }
    EXPECT_NE(header.find("a 5-bit 0 gives 0 in every mode, and 31 gives " + readsOf31 + ";"),
              std::string::npos)
        << readsOf31;
}

}  // namespace
}  // namespace tgaiff::test
