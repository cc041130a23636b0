// tgaiff --version: the tool's version and the plug-in it would use.
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands/command_line.h"
#include "plugin/plugin_version.h"

namespace tgaiff::tool {

int RunVersion(const std::vector<std::string> &arguments) {
    bool help = false;
    std::string pluginPath;
    std::vector<std::string> operands;
    if (!ParseArguments("--version", arguments, {}, help, pluginPath, operands)) {
        return kExitUsage;
    }
    // Requested help goes to standard output with status 0; a stray operand gets the same line on
    // standard error with status 2.
    if (help || !operands.empty()) {
        std::fputs("usage: tgaiff --version [--plugin PATH]\n", help ? stdout : stderr);
        return help ? kExitOk : kExitUsage;
    }
    std::printf("tgaiff %s\n", TGAIFF_VERSION);
    // Flushed before the plug-in is loaded, so that the tool's own version comes out ahead of any
    // loading error.
    std::fflush(stdout);
    Plugin plugin;
    if (!LoadChosenPlugin(pluginPath, plugin)) {
        return kExitFailure;
    }
    // Needs the path that loading has just filled in, which is the library really chosen.
    const std::string version = PluginVersion(plugin.path);
    // "/usr/bin/../lib/x86_64-linux-gnu/..." shown as "/usr/lib/x86_64-linux-gnu/...".
    const std::string shown = std::filesystem::path(plugin.path).lexically_normal().string();
    // An empty version still counts as success: the path is printed and the status stays 0.
    std::printf("plug-in %s: %s\n", version.empty() ? "(version unknown)" : version.c_str(), shown.c_str());
    return kExitOk;
}

}  // namespace tgaiff::tool
