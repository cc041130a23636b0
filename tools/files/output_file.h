// An output that appears whole or not at all: the bytes go to a new file in
// the output's folder, which replaces the output only once it is complete.
// A symbolic link as the output writes the file it points to; a file that is
// replaced keeps its permission bits (the new one is never readable by more
// users than the old), and one the user may not write is refused unless forced.
#pragma once

#include <string>

#include "files/failure.h"

namespace tgaiff::tool {

// A finished temporary file (closed) and the name it is to take, for
// SyncAndCommit on another thread; until then an interrupt removes it too.
struct FinishedOutput {
    std::string temporaryPath;
    std::string path;
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    // Removes the temporary file unless Commit has renamed it.
    ~OutputFile();

    // Creates the temporary file beside `path` (beside the file it points to,
    // for a symbolic link), exclusively, under a name nobody can have chosen
    // in advance, with the permission bits of the file it replaces from the
    // start. An existing output the user may not write is refused unless `force`.
    [[nodiscard]] bool Create(const std::string &path, bool force, Failure &failure);

    // The temporary file, open for reading and writing. Whoever writes it
    // closes it, and says so with Closed.
    [[nodiscard]] int descriptor() const { return descriptor_; }
    void Closed() { descriptor_ = -1; }

    // Gives the finished temporary file the output's name; the descriptor must be closed.
    [[nodiscard]] bool Commit(Failure &failure);

    // Hands the finished temporary file over, to be given its name by
    // SyncAndCommit; the descriptor must be closed.
    [[nodiscard]] FinishedOutput Release();

private:
    std::string path_;
    std::string temporaryPath_;
    int descriptor_ = -1;
};

// Syncs a finished output written without a sync to the disk, then gives it
// its name; a file that cannot be synced or renamed is removed.
[[nodiscard]] bool SyncAndCommit(const FinishedOutput &output, Failure &failure);

// Makes an interrupted run (SIGINT, SIGTERM, SIGHUP) remove the temporary
// files of the outputs being written, on any thread, and then end by the
// signal (a shell reports 130 for SIGINT). Called before any other thread starts.
void RemoveTemporaryOnSignals();

}  // namespace tgaiff::tool
