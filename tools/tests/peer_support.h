// The peers the tool is tested against, and how each decodes a file.
#pragma once

#include <cstdint>
#include <string>

#include "tool_test_support.h"

namespace tgaiff::tool::test {

enum class Peer { kPillow, kMagick, kNetpbm, kStb };

inline const std::string kPillowScript = std::string(TGAIFF_TOOL_TESTS_DIR) + "/pillow_peer.py";

[[nodiscard]] bool HasPeer(Peer peer);
[[nodiscard]] const char *PeerName(Peer peer);
// The Debian package that brings the peer.
[[nodiscard]] const char *PeerPackage(Peer peer);

// The pixels the peer decodes from `file` (`format` "TGA" or "PNG"; netpbm
// reads TGA only), as the peer puts them top row first; working files go in
// `folder`. False when the peer fails.
[[nodiscard]] bool PeerDecodes(Peer peer, const fs::path &file, const std::string &format,
                               const TempFolder &folder, Pixels &pixels);

}  // namespace tgaiff::tool::test
