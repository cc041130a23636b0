/*
 * Turns a subcommand's argument vector into set flags, filled strings and operands, then the jobs
 * text and the plug-in choice into usable values. ParseArguments writes through the pointers in
 * each Option, so results land in the caller's own variables. ParseJobs and LoadChosenPlugin take
 * strings it filled, where empty means that the option was not given. On failure each function
 * prints its own message and returns false, so a caller only picks the exit status.
 */
#include "commands/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "platform/threads.h"

namespace tgaiff::tool {

namespace {

[[nodiscard]] bool UsageError(const char *command, const std::string &message) {
    std::fprintf(stderr, "tgaiff %s: %s (see tgaiff %s --help)\n", command, message.c_str(), command);
    return false;
}

}  // namespace

bool ParseArguments(const char *command, const std::vector<std::string> &arguments,
                    std::vector<Option> options, bool &help, std::string &pluginPath,
                    std::vector<std::string> &operands) {
    options.push_back(Option{"--help", &help, nullptr});
    options.push_back(Option{"--plugin", nullptr, &pluginPath});
    bool optionsEnded = false;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string &argument = arguments[at];
        // A lone "-" and an empty argument are shorter than two characters, so both count as
        // operands; that lets "-" name a standard stream.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h") {
            help = true;
            continue;
        }
        // -jN: the short option's value joined to it, as make takes it.
        const bool joined = argument.rfind("-j", 0) == 0 && argument.size() > 2 && argument[2] != '=';
        // For -j8 the name ends at position 2, giving "-j"; otherwise the first '=' ends it, so
        // --id=a=b has the value "a=b". Without '=', npos makes substr take the whole argument.
        const size_t equals = joined ? 2 : argument.find('=');
        const std::string name = argument.substr(0, equals);
        const Option *match = nullptr;
        for (const Option &option : options) {
            if (name == option.name) {
                match = &option;
            }
        }
        if (match == nullptr) {
            return UsageError(command, "unknown option '" + name + "'");
        }
        if (match->flag != nullptr) {
            if (equals != std::string::npos) {
                return UsageError(command, "option '" + name + "' takes no value");
            }
            *match->flag = true;
        } else if (joined) {
            *match->value = argument.substr(2);
        } else if (equals != std::string::npos) {
            *match->value = argument.substr(equals + 1);
        } else if (at + 1 < arguments.size()) {
            *match->value = arguments[++at];
        } else {
            return UsageError(command, "option '" + name + "' needs a value");
        }
        // Refusing empty values keeps "" free to mean that the option is absent.
        if (match->value != nullptr && match->value->empty()) {
            return UsageError(command, "option '" + name + "' needs a value that is not empty");
        }
    }
    return true;
}

bool ParseJobs(const char *command, const std::string &text, unsigned &jobs) {
    if (text.empty()) {
        jobs = UsableProcessors();
        return true;
    }
    // More threads than this only add memory: a file's conversion is its thread's whole work.
    constexpr unsigned long kMostJobs = 1024;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul skips blanks and accepts a sign, so the first character must be a digit: "-1" would
    // otherwise wrap round. "8x" fails at *end, and an overflowing number comes back as ULONG_MAX,
    // which is above the limit.
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || value < 1 || value > kMostJobs) {
        return UsageError(command, "-j takes a number of files at once, 1 to " + std::to_string(kMostJobs) +
                                       ", not '" + text + "'");
    }
    jobs = static_cast<unsigned>(value);
    return true;
}

bool LoadChosenPlugin(const std::string &pluginPath, Plugin &plugin) {
    std::string requested = pluginPath;
    if (requested.empty()) {
        const char *environment = std::getenv("TGAIFF_PLUGIN");
        // std::string must not be built from a null pointer; an unset and an empty variable both
        // leave the request empty.
        requested = environment == nullptr ? "" : environment;
    }
    std::string error;
    if (!LoadPlugin(requested, plugin, error)) {
        std::fprintf(stderr, "tgaiff: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace tgaiff::tool
