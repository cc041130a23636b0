#include "commands/batch_convert.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "commands/batch_inputs.h"
#include "commands/batch_report.h"
#include "commands/batch_run.h"
#include "commands/batch_syncs.h"
#include "commands/command_line.h"
#include "files/failure.h"
#include "files/standard_streams.h"

namespace tgaiff::tool {

namespace {

namespace fs = std::filesystem;

// Syncs wait for the disk, not for a processor: as many overlap as there are
// jobs, at least a few however few the jobs, and no more than the journal of
// a file system takes together with profit.
constexpr unsigned kLeastSyncThreads = 4;
constexpr unsigned kMostSyncThreads = 32;

[[nodiscard]] int UsageError(const std::string &message) {
    std::fprintf(stderr, "tgaiff convert: %s (see tgaiff convert --help)\n", message.c_str());
    return kExitUsage;
}

// The output of a file found at `relative` below its folder: the same place
// below the output folder, the format's ending in place of its own.
[[nodiscard]] std::string OutputName(const std::string &outDir, const std::string &relative,
                                     FileFormat format) {
    std::string ending = FormatName(format);
    for (char &c : ending) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const fs::path below(relative);
    return (fs::path(outDir) / below.parent_path() / (below.stem().string() + "." + ending)).string();
}

// Two names of one file: the same path once "." and ".." are resolved, and on
// Windows, whose file names ignore case, in any case.
[[nodiscard]] std::string SameFileKey(const std::string &path) {
    std::string key = fs::path(path).lexically_normal().string();
#if defined(_WIN32)
    for (char &c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
#endif
    return key;
}

// A named input the batch cannot take is a usage mistake, found before any file is written.
[[nodiscard]] bool NamedInputsFit(const BatchList &list, FileFormat to) {
    bool fit = true;
    for (const BatchFile &file : list.files) {
        std::error_code error;
        if (!file.named || fs::is_directory(file.input, error)) {
            continue;
        }
        std::string problem;
        if (IsStandardStream(file.input.c_str())) {
            problem = "standard input cannot be one of the inputs of --out-dir";
        } else if (!file.known) {
            problem = "cannot tell the format of '" + file.input +
                      "' from its name: use .tga, .png, .ppm, .pgm, .pam or .pnm";
        } else if (file.format != FileFormat::kTga && to != FileFormat::kTga) {
            problem = "one side must be TGA: '" + file.input + "' to " + FormatName(to);
        }
        if (!problem.empty()) {
            (void)UsageError(problem);
            fit = false;
        }
    }
    return fit;
}

// Two inputs that would give one output are refused, every such pair named.
[[nodiscard]] bool OutputsDistinct(const BatchList &list, const std::vector<std::string> &outputs) {
    std::map<std::string, size_t> first;
    bool distinct = true;
    for (size_t at = 0; at < outputs.size(); ++at) {
        const auto [place, added] = first.emplace(SameFileKey(outputs[at]), at);
        if (!added) {
            std::fprintf(stderr, "tgaiff convert: '%s' and '%s' would both be written as '%s'\n",
                         list.files[place->second].input.c_str(), list.files[at].input.c_str(),
                         outputs[at].c_str());
            distinct = false;
        }
    }
    return distinct;
}

// Makes the output folders; a folder that cannot be made fails the files bound for it.
[[nodiscard]] std::map<std::string, Failure> MakeFolders(const std::vector<std::string> &outputs) {
    std::map<std::string, Failure> failures;
    std::map<std::string, bool> made;
    for (const std::string &output : outputs) {
        const fs::path folder = fs::path(output).parent_path();
        if (folder.empty() || !made.emplace(folder.string(), true).second) {
            continue;
        }
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            Failure failure;
            (void)Fail(failure, "making the folder '" + folder.string() + "'", error.message());
            failures.emplace(folder.string(), failure);
        }
    }
    return failures;
}

}  // namespace

int RunConvertBatch(const Plugin &plugin, const std::vector<std::string> &operands,
                    const BatchSettings &settings) {
    const FileFormat to = settings.request.outFormat;
    // One side must be TGA; PNG needs libpng, which some Windows builds lack.
    auto reads = [to](FileFormat format) {
        return (to == FileFormat::kTga || format == FileFormat::kTga) &&
               (TGAIFF_TOOL_PNG || format != FileFormat::kPng);
    };
    BatchList list = ListBatchFiles(operands, settings.recursive, reads, settings.outDir);
    if (!NamedInputsFit(list, to)) {
        return kExitUsage;
    }
    std::vector<std::string> outputs;
    outputs.reserve(list.files.size());
    for (const BatchFile &file : list.files) {
        outputs.push_back(OutputName(settings.outDir, file.relative, to));
    }
    if (!OutputsDistinct(list, outputs)) {
        return kExitUsage;
    }
    const std::map<std::string, Failure> folderFailures = MakeFolders(outputs);

    const size_t total = list.files.size() + list.failures.size();
    BatchReport report(total, settings.quiet);
    for (const std::string &line : list.failures) {
        report.Message(line);
    }
    if (!settings.quiet) {
        for (const std::string &line : list.notes) {
            report.Message(line);
        }
    }
    std::atomic<size_t> converted{0};
    std::atomic<size_t> failed{list.failures.size()};
    std::atomic<size_t> partial{0};
    std::atomic<bool> stop{settings.failFast && failed.load() != 0};
    // A file counts once its output has its name, or once it has failed.
    auto counted = [&](size_t index, int status) {
        report.FileDone(list.files[index].bytes);
        if (status == kExitFailure) {
            ++failed;
            if (settings.failFast) {
                stop = true;
            }
            return;
        }
        ++converted;
        if (status == kExitPartial) {
            ++partial;
        }
    };
    BatchSyncs syncs(std::clamp(settings.jobs, kLeastSyncThreads, kMostSyncThreads),
                     [&](size_t index, int status, const Failure &failure) {
                         if (status == kExitFailure) {
                             report.Message(FailureLine(outputs[index], failure));
                         }
                         counted(index, status);
                     });
    RunEach(
        list.files.size(), settings.jobs,
        [&](size_t index) {
            const BatchFile &file = list.files[index];
            const auto folderFailure = folderFailures.find(fs::path(outputs[index]).parent_path().string());
            if (folderFailure != folderFailures.end()) {
                report.Message(FailureLine(outputs[index], folderFailure->second));
                counted(index, kExitFailure);
                return;
            }
            ConvertInput input;
            input.path = file.input;
            input.name = file.input;
            input.format = file.known ? file.format : FileFormat::kTga;
            ConvertRequest request = settings.request;
            request.out = outputs[index];
            request.showProgress = false;
            request.handOver = [&syncs, index](FinishedOutput &&output, int status) {
                syncs.Add(index, std::move(output), status);
            };
            const int status = ConvertFile(plugin, input, request,
                                           [&report](const std::string &line) { report.Message(line); });
            // The others are counted when their output has its name.
            if (status == kExitFailure) {
                counted(index, status);
            }
        },
        stop);
    syncs.Finish();

    const size_t started = converted + failed;
    std::string summary = "converted " + std::to_string(converted.load()) + " of " + std::to_string(total) +
                          " files, " + std::to_string(failed.load()) + " failed, " +
                          std::to_string(list.skipped) + " skipped";
    if (started < total) {
        summary += "; stopped at the first failure, " + std::to_string(total - started) + " not started";
    }
    report.Message(summary + "\n");
    if (failed != 0) {
        return kExitFailure;
    }
    return partial != 0 ? kExitPartial : kExitOk;
}

}  // namespace tgaiff::tool
