// tgaiff: a command-line host of the TGA plug-in.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "files/output_file.h"

namespace {

// Goes out through fputs, not a printf call, so a percent sign in this text would need no
// doubling.
constexpr const char *kHelp =
    "usage: tgaiff COMMAND [OPTION...] FILE...\n"
    "\n"
    "A host of the tgaiff plug-in: it loads the plug-in library at run time\n"
    "and reads and writes TGA files through it.\n"
    "\n"
    "commands:\n"
    "  info FILE...     what the plug-in reports about each TGA file (--json)\n"
    "  convert IN OUT   TGA to PNG, PPM, PGM or PAM, and those to TGA\n"
    "  convert IN... --out-dir DIR --to FORMAT\n"
    "                   many files at once, into DIR (--recursive, -j N)\n"
    "  check FILE...    read every line of each TGA file; OK or the first failure\n"
    "\n"
    "  --version        the versions of the tool and of the plug-in, and the\n"
    "                   plug-in's path\n"
    "\n"
    "A FILE of - is standard input (and convert's OUT - standard output).\n"
    "Every command takes --plugin PATH (or the TGAIFF_PLUGIN environment\n"
    "variable) to use another plug-in than the one installed beside tgaiff,\n"
    "and --help. 'tgaiff COMMAND --help' tells more; 'man tgaiff' tells all.\n"
    "\n"
    "info and check take --recursive and -j N too.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage mistake, 3 partial output\n"
    "written (convert --partial), 130 interrupted (Ctrl-C).\n";

}  // namespace

int main(int argc, char **argv) {
    using namespace tgaiff::tool;
    // What follows the command, without the program name and the command itself: for "tgaiff info
    // a.tga" argc is 3 and the range from argv + 2 to argv + 3 holds just a.tga. With argc of 1 or
    // 0 the start equals the end, so the vector is empty and no pointer passes the end of argv.
    const std::vector<std::string> arguments(argv + (argc > 1 ? 2 : argc), argv + argc);
    // Empty when no command was given; an explicit empty argument is handled in the same way
    // below.
    const std::string command = argc > 1 ? argv[1] : "";
    // Help that was asked for is a success on standard output, and anything after it is ignored.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (command == "--version") {
        return RunVersion(arguments);
    }
    // Comes before the commands that work on files, so that it is in effect for the whole of their
    // run.
    RemoveTemporaryOnSignals();
    if (command == "info") {
        return RunInfo(arguments);
    }
    if (command == "convert") {
        return RunConvert(arguments);
    }
    if (command == "check") {
        return RunCheck(arguments);
    }
    // A missing command is a usage mistake, so the help goes to standard error here and standard
    // output stays empty for a script that captures it.
    if (command.empty()) {
        std::fputs(kHelp, stderr);
    } else {
        std::fprintf(stderr, "tgaiff: unknown command '%s' (see tgaiff --help)\n", command.c_str());
    }
    return kExitUsage;
}
