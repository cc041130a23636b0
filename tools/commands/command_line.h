// What the subcommands share: their options, the plug-in choice and exit statuses.
#pragma once

#include <string>
#include <vector>

#include "plugin/plugin.h"

namespace tgaiff::tool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a file could not be read, checked or converted
constexpr int kExitUsage = 2;    // the command line is not understood
constexpr int kExitPartial = 3;  // convert --partial wrote the image of a cut file

// One option a subcommand accepts: a flag, or (with `value`) one that takes a value.
struct Option {
    const char *name;  // "--rle"
    bool *flag = nullptr;
    std::string *value = nullptr;
};

// Splits `arguments` into options and operands. Options may stand anywhere
// before "--"; a value follows its option as the next argument or after "="
// (or, for the one short option -j, right after it: -j8).
// Every subcommand takes --help and --plugin PATH. On a mistake, prints it
// with a pointer to `command`'s help and returns false.
[[nodiscard]] bool ParseArguments(const char *command, const std::vector<std::string> &arguments,
                                  std::vector<Option> options, bool &help, std::string &pluginPath,
                                  std::vector<std::string> &operands);

// The number of files -j N asks to work on at once: 1 or more; "" gives the
// processors the process may use. On a mistake, prints it and returns false.
[[nodiscard]] bool ParseJobs(const char *command, const std::string &text, unsigned &jobs);

// Loads the plug-in named by --plugin, else by TGAIFF_PLUGIN, else the one
// installed beside the program; says why on standard error when it cannot.
[[nodiscard]] bool LoadChosenPlugin(const std::string &pluginPath, Plugin &plugin);

// The subcommands: each takes the arguments after its name and returns the exit status.
[[nodiscard]] int RunInfo(const std::vector<std::string> &arguments);
[[nodiscard]] int RunConvert(const std::vector<std::string> &arguments);
[[nodiscard]] int RunCheck(const std::vector<std::string> &arguments);
// tgaiff --version: the tool's version, then the plug-in's version and path.
[[nodiscard]] int RunVersion(const std::vector<std::string> &arguments);

}  // namespace tgaiff::tool
