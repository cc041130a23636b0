// How a failed step tells its caller what went wrong: the operation and why.
// The caller adds the file name when it prints the message.
#pragma once

#include <cstdint>
#include <string>

namespace tgaiff::tool {

struct Failure {
    std::string operation;  // "opening for reading", "reading line 3 of 40"
    std::string reason;     // "file header not acceptable (No such file or directory)"; may be empty
    int32_t status = 0;     // the plug-in's status, when the failure is the plug-in's
    std::string words;      // the message where "OPERATION: REASON" would not read as one; may be empty
};

// Fills `failure` and returns false, so that a failing step can end with `return Fail(...)`.
[[nodiscard]] bool Fail(Failure &failure, std::string operation, std::string reason);

// As Fail, with the plug-in's status, for a failure whose message reads
// better as one sentence (`words`) than as "OPERATION: REASON".
[[nodiscard]] bool FailInWords(Failure &failure, std::string operation, std::string reason, int32_t status,
                               std::string words);

// As Fail, for a status the plug-in returned: the reason is its words, and
// the system's account of the last failed file call when there was one.
[[nodiscard]] bool FailWithStatus(Failure &failure, std::string operation, int32_t status);

// As FailWithStatus, for a control request: a plug-in older than the
// request refuses it as unsupported, and the reason says so.
[[nodiscard]] bool FailWithControlStatus(Failure &failure, std::string operation, int32_t status);

// As FailWithStatus, with the file error already taken (0: none).
[[nodiscard]] bool FailWithStatusAndError(Failure &failure, std::string operation, int32_t status, int error);

// The system's account of an errno value, for failures outside the plug-in.
[[nodiscard]] std::string SystemReason(int error);

// "OPERATION: REASON", the operation alone when it says everything, or the words given.
[[nodiscard]] std::string FailureWords(const Failure &failure);

// "tgaiff: FILE: OPERATION: REASON" and a new line.
[[nodiscard]] std::string FailureLine(const std::string &file, const Failure &failure);

// The same line on standard error.
void PrintFailure(const std::string &file, const Failure &failure);

}  // namespace tgaiff::tool
