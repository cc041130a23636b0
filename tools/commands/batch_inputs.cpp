/*
 * Turns the operands of a command into one list of files, in two ways that append to the same
 * BatchList. A plain operand goes in unexamined, whatever its ending; a folder, when recursion is
 * asked for, is walked, filtered and sorted on its own, so the operands keep their order. Trouble
 * with a folder becomes a message line in the list and ends only that walk, so the caller must
 * look at `failures` as well as `files`.
 */
#include "commands/batch_inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "files/failure.h"

namespace tgaiff::tool {

namespace {

namespace fs = std::filesystem;

// Gives 0 for a size that cannot be read, such as a missing file's, so listing goes on.
[[nodiscard]] uint64_t SizeOf(const fs::path &path) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return error ? 0 : static_cast<uint64_t>(size);
}

// The files below `folder` as a walk counts them (links to folders are not
// followed): what it leaves out when it leaves the folder out.
[[nodiscard]] size_t FilesBelow(const fs::path &folder) {
    size_t count = 0;
    std::error_code error;
    fs::recursive_directory_iterator at(folder, fs::directory_options::none, error);
    for (; !error && at != fs::recursive_directory_iterator(); at.increment(error)) {
        std::error_code kind;
        if (!at->is_directory(kind)) {
            ++count;
        }
    }
    return count;
}

void Walk(const std::string &operand, const std::function<bool(FileFormat)> &reads,
          const std::string &exclude, BatchList &list) {
    const fs::path root(operand);
    std::error_code error;
    // Looked up once for the whole walk. The iterator made below resets `error`, so a missing
    // `exclude` does not end the walk before it starts.
    const bool hasExclude = !exclude.empty() && fs::is_directory(exclude, error);
    std::vector<BatchFile> found;
    fs::recursive_directory_iterator at(root, fs::directory_options::none, error);
    for (; !error && at != fs::recursive_directory_iterator(); at.increment(error)) {
        const fs::directory_entry &entry = *at;
        std::error_code kind;
        if (entry.is_directory(kind)) {
            // The outputs must never become inputs; the files already there are
            // skipped, and said to be, so that none is left out unseen.
            if (hasExclude && fs::equivalent(entry.path(), exclude, kind)) {
                // Without this the next increment would step down into the folder just left out.
                at.disable_recursion_pending();
                const size_t left = FilesBelow(entry.path());
                if (left != 0) {
                    list.skipped += left;
                    list.notes.push_back("tgaiff: " + entry.path().string() +
                                         ": the output folder, left out: " + std::to_string(left) +
                                         (left == 1 ? " file" : " files") + " skipped\n");
                }
            }
            continue;
        }
        // Asked of the link's target: a link to a file is taken, while a broken link or a device
        // counts as skipped.
        if (!entry.is_regular_file(kind)) {
            ++list.skipped;
            continue;
        }
        BatchFile file;
        file.input = entry.path().string();
        file.relative = entry.path().lexically_relative(root).string();
        file.named = false;
        file.known = FormatFromName(file.relative, file.format);
        if (!file.known || !reads(file.format)) {
            ++list.skipped;
            continue;
        }
        file.bytes = SizeOf(entry.path());
        found.push_back(std::move(file));
    }
    // A failed step ends the loop, yet the files found until then stay in the list below.
    if (error) {
        Failure failure;
        (void)Fail(failure, "reading the folder", error.message());
        list.failures.push_back(FailureLine(operand, failure));
    }
    // Directory order is unspecified, so sorting makes runs repeatable. Names compare as plain
    // text: "a-b.tga" comes before "a/b.tga", as '-' (45) is below '/' (47).
    std::sort(found.begin(), found.end(),
              [](const BatchFile &a, const BatchFile &b) { return a.relative < b.relative; });
    list.files.insert(list.files.end(), found.begin(), found.end());
}

}  // namespace

BatchList ListBatchFiles(const std::vector<std::string> &operands, bool recursive,
                         const std::function<bool(FileFormat)> &reads, const std::string &exclude) {
    BatchList list;
    for (const std::string &operand : operands) {
        std::error_code error;
        if (recursive && fs::is_directory(operand, error)) {
            Walk(operand, reads, exclude, list);
            continue;
        }
        BatchFile file;
        file.input = operand;
        // Folders are dropped here, so "x/a.tga" and "y/a.tga" both become "a.tga"; telling them
        // apart is left to the caller.
        file.relative = fs::path(operand).filename().string();
        file.known = FormatFromName(operand, file.format);
        file.bytes = SizeOf(operand);
        list.files.push_back(std::move(file));
    }
    return list;
}

}  // namespace tgaiff::tool
