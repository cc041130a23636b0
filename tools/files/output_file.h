// An output that appears whole or not at all: the bytes go to a new file in
// the output's folder, which replaces the output only once it is complete.
#pragma once

#include <string>

#include "files/failure.h"

namespace tgaiff::tool {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    // Removes the temporary file unless Commit has renamed it.
    ~OutputFile();

    // Creates the temporary file beside `path`, exclusively, under a name
    // nobody can have chosen in advance.
    [[nodiscard]] bool Create(const std::string &path, Failure &failure);

    // The temporary file, open for reading and writing. Whoever writes it
    // closes it, and says so with Closed.
    [[nodiscard]] int descriptor() const { return descriptor_; }
    void Closed() { descriptor_ = -1; }

    // Gives the finished temporary file the output's name; the descriptor must be closed.
    [[nodiscard]] bool Commit(Failure &failure);

private:
    std::string path_;
    std::string temporaryPath_;
    int descriptor_ = -1;
};

// Makes an interrupted run (SIGINT, SIGTERM, SIGHUP) remove the temporary
// file of the output being written before the program ends.
void RemoveTemporaryOnSignals();

}  // namespace tgaiff::tool
