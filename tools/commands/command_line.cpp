/*
 * Turns a subcommand's arguments into flags, values and operands, and picks the plug-in library to
 * load. ParseArguments writes through the pointers in the caller's option table, so the variables
 * behind them must outlive the call, and they may be partly set when it returns false.
 * LoadChosenPlugin then takes the path found there, falling back to the environment. Both print
 * their own message, which leaves the caller only an exit status to choose.
 */
#include "commands/command_line.h"

#include <cstdio>
#include <cstdlib>

namespace tgaiff::tool {

namespace {

// Returns false in every case, so that a parser can report and leave in one statement.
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
        // A lone "-" is too short to be an option and counts as an operand, which lets convert use
        // it for the standard streams.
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
        const size_t equals = argument.find('=');
        // Without "=", `equals` is npos and substr takes the whole argument as the name.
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
        // A flag refuses "=value". An option with a value takes the text after "=", or else uses
        // up the next argument, even one that starts with "-".
        if (match->flag != nullptr) {
            if (equals != std::string::npos) {
                return UsageError(command, "option '" + name + "' takes no value");
            }
            *match->flag = true;
        } else if (equals != std::string::npos) {
            *match->value = argument.substr(equals + 1);
        } else if (at + 1 < arguments.size()) {
            *match->value = arguments[++at];
        } else {
            return UsageError(command, "option '" + name + "' needs a value");
        }
        // Checked after both forms, so "--plugin=" and an empty next argument are refused alike.
        if (match->value != nullptr && match->value->empty()) {
            return UsageError(command, "option '" + name + "' needs a value that is not empty");
        }
    }
    return true;
}

bool LoadChosenPlugin(const std::string &pluginPath, Plugin &plugin) {
    std::string requested = pluginPath;
    if (requested.empty()) {
        const char *environment = std::getenv("TGAIFF_PLUGIN");
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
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
