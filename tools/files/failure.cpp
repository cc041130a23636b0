/*
 * Builds the record of a failed step and turns it into the message the user sees. The Fail
 * functions all end in Fail, which stores the operation and reason and returns false for the
 * caller to pass on; those given a plug-in status store it too. FailureWords later picks the text,
 * and FailureLine adds the file name.
 */
#include "files/failure.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "files/host_file.h"
#include "plugin/status_words.h"
#include "tgaiff.h"

namespace tgaiff::tool {

bool Fail(Failure &failure, std::string operation, std::string reason) {
    failure.operation = std::move(operation);
    failure.reason = std::move(reason);
    // FailureWords prefers these words, so ones left from an earlier failure would hide the new
    // reason. The status is left as it was.
    failure.words.clear();
    return false;
}

bool FailInWords(Failure &failure, std::string operation, std::string reason, int32_t status,
                 std::string words) {
    (void)Fail(failure, std::move(operation), std::move(reason));
    // Set after Fail, which clears the words.
    failure.status = status;
    failure.words = std::move(words);
    return false;
}

bool FailWithStatus(Failure &failure, std::string operation, int32_t status) {
    // Taking the file error also resets this thread's slot, so a later failure does not repeat it.
    return FailWithStatusAndError(failure, std::move(operation), status, TakeFileError());
}

bool FailWithControlStatus(Failure &failure, std::string operation, int32_t status) {
    if (status != IFF_ERR_UNSUPPORTED) {
        return FailWithStatus(failure, std::move(operation), status);
    }
    failure.status = status;
    return Fail(failure, std::move(operation),
                "the plug-in does not know this request: it is older than this tgaiff");
}

bool FailWithStatusAndError(Failure &failure, std::string operation, int32_t status, int error) {
    std::string reason = StatusWords(status);
    if (error != 0) {
        reason += " (" + SystemReason(error) + ")";
    }
    failure.status = status;
    return Fail(failure, std::move(operation), std::move(reason));
}

namespace {

// strerror_r comes in two forms, the POSIX one (an int) and the GNU one (the text).
[[maybe_unused]] const char *ReasonText(int result, const char *buffer) {
    // The int form of strerror_r writes its text into the buffer; the other may return a pointer
    // elsewhere and leave the buffer untouched.
    return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char *ReasonText(const char *text, const char * /*buffer*/) {
    return text;
}

}  // namespace

// Threads fail at once, so the words come from the thread-safe forms of strerror.
std::string SystemReason(int error) {
    char buffer[256] = {};
#if defined(_WIN32)
    return strerror_s(buffer, sizeof buffer, error) == 0 ? buffer : "unknown error";
#else
    // The return type of strerror_r selects the overload, which leaves the other one unused.
    return ReasonText(strerror_r(error, buffer, sizeof buffer), buffer);
#endif
}

std::string FailureLine(const std::string &file, const Failure &failure) {
    return "tgaiff: " + file + ": " + FailureWords(failure) + "\n";
}

void PrintFailure(const std::string &file, const Failure &failure) {
    std::fputs(FailureLine(file, failure).c_str(), stderr);
}

std::string FailureWords(const Failure &failure) {
    if (!failure.words.empty()) {
        return failure.words;
    }
    // An empty reason leaves out the colon as well.
    return failure.reason.empty() ? failure.operation : failure.operation + ": " + failure.reason;
}

}  // namespace tgaiff::tool
