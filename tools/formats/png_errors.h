// How the PNG reader and writer take libpng's errors: the message is kept
// and libpng jumps back to the setjmp of the phase in progress. Each phase
// that calls libpng keeps its own setjmp and holds no object with a
// destructor, so the jump skips nothing that needs undoing.
#pragma once

#include <png.h>

#include <cstdio>

namespace tgaiff::tool {

struct PngErrors {
    char message[256];
    int systemError;  // the errno of a file write that failed, else 0
};

[[noreturn]] inline void OnPngError(png_structp png, png_const_charp message) {
    auto *errors = static_cast<PngErrors *>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings concern what libpng mends by itself (a bad ancillary chunk): not failures.
inline void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

}  // namespace tgaiff::tool
