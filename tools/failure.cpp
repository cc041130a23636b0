/*
 * Records what a failed step was doing and why, then prints both behind the file name;
 * FailWithStatus composes the reason and leaves the storing to Fail.
 */
#include "failure.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "host_file.h"
#include "status_words.h"

namespace tgaiff::tool {

bool Fail(Failure &failure, std::string operation, std::string reason) {
    failure.operation = std::move(operation);
    failure.reason = std::move(reason);
    return false;
}

bool FailWithStatus(Failure &failure, std::string operation, int32_t status) {
    std::string reason = StatusWords(status);
    // Taking the error clears it, so a later failure cannot pick up this one's errno. Zero leaves
    // the status words without a bracketed addition.
    const int error = TakeFileError();
    if (error != 0) {
        reason += " (" + SystemReason(error) + ")";
    }
    // Set here because Fail leaves the status field alone.
    failure.status = status;
    return Fail(failure, std::move(operation), std::move(reason));
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

void PrintFailure(const std::string &file, const Failure &failure) {
    std::fprintf(stderr, "tgaiff: %s: %s: %s\n", file.c_str(), failure.operation.c_str(),
                 failure.reason.c_str());
}

}  // namespace tgaiff::tool
