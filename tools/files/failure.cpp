/*
 * Builds the description of a failed step and turns it into one line of text. The two status
 * variants share a single path that ends in Fail; they differ in whether the pending file error is
 * taken here or handed in by a caller that took it earlier. PrintFailure gets its wording from
 * FailureWords, so text printed and text used elsewhere agree.
 */
#include "files/failure.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "files/host_file.h"
#include "plugin/status_words.h"

namespace tgaiff::tool {

bool Fail(Failure &failure, std::string operation, std::string reason) {
    failure.operation = std::move(operation);
    failure.reason = std::move(reason);
    return false;
}

bool FailWithStatus(Failure &failure, std::string operation, int32_t status) {
    // Taking the error also clears it, so it can be reported once.
    return FailWithStatusAndError(failure, std::move(operation), status, TakeFileError());
}

bool FailWithStatusAndError(Failure &failure, std::string operation, int32_t status, int error) {
    std::string reason = StatusWords(status);
    if (error != 0) {
        reason += " (" + SystemReason(error) + ")";
    }
    // Fail sets only the two strings, so the status has to be stored separately.
    failure.status = status;
    return Fail(failure, std::move(operation), std::move(reason));
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

void PrintFailure(const std::string &file, const Failure &failure) {
    std::fprintf(stderr, "tgaiff: %s: %s\n", file.c_str(), FailureWords(failure).c_str());
}

std::string FailureWords(const Failure &failure) {
    return failure.reason.empty() ? failure.operation : failure.operation + ": " + failure.reason;
}

}  // namespace tgaiff::tool
