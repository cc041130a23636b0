/*
 * A minimal Windows host for the plug-in: it loads tgaiff.dll as an imaging
 * application does, resolves every entry point by name and by ordinal, reads
 * the DLL's version resource, reads a TGA file through the default file
 * callbacks and through callbacks of its own, and writes files and reads
 * them back (plugin_calls.c).
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "host.h"

/* Totals for the whole run: main prints them, and the exit code depends on `failures`. */
static int checks;
static int failures;

/* Counts and reports but does not stop the run, so a caller must still test a pointer itself
   before using it after a failed check. */
void __cdecl Check(int good, const char *how, const char *what) {
    ++checks;
    if (!good) {
        ++failures;
        printf("FAILED: %s: %s\n", how, what);
    }
}

/* The ordinals run from 2 to 7; CheckExports also looks at 1 and 8, just outside them. */
static const struct {
    const char *name;
    WORD ordinal;
} kEntryPoints[] = {
    {"IFFOpen", 2}, {"IFFClose", 3}, {"IFFGetLine", 4}, {"IFFPutLine", 5}, {"IFFSeek", 6}, {"IFFControl", 7},
};

static FARPROC ByOrdinal(HMODULE module, WORD ordinal) {
    /* GetProcAddress takes a "name" whose high bits are all zero as an ordinal, and the macro
       makes such a pointer. */
    return GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

static void CheckExports(HMODULE module, Plugin *plugin) {
    for (size_t i = 0; i < sizeof kEntryPoints / sizeof kEntryPoints[0]; ++i) {
        FARPROC byName = GetProcAddress(module, kEntryPoints[i].name);
        FARPROC byOrdinal = ByOrdinal(module, kEntryPoints[i].ordinal);
        char what[96];
        snprintf(what, sizeof what, "resolves by name and by ordinal %u to one address",
                 (unsigned)kEntryPoints[i].ordinal);
        /* The NULL test matters: two failed lookups would otherwise compare equal and pass. */
        Check(byName != NULL && byName == byOrdinal, kEntryPoints[i].name, what);
    }
    Check(ByOrdinal(module, 1) == NULL, "exports", "ordinal 1 names nothing");
    Check(ByOrdinal(module, 8) == NULL, "exports", "ordinal 8 names nothing");
    Check(GetProcAddress(module, "_IFFOpen") == NULL, "exports", "no decorated name");
    Check(GetProcAddress(module, "DllMain") == NULL, "exports", "no load notification");

    /* Through void *: FARPROC is a different function type. */
    plugin->open = (OpenEntry)(void *)GetProcAddress(module, "IFFOpen");
    /* A failed lookup leaves NULL in the field, and main tests every field before anything is
       called. */
    plugin->close = (CloseEntry)(void *)GetProcAddress(module, "IFFClose");
    plugin->control = (ControlEntry)(void *)GetProcAddress(module, "IFFControl");
    plugin->getLine = (GetLineEntry)(void *)GetProcAddress(module, "IFFGetLine");
    plugin->putLine = (PutLineEntry)(void *)GetProcAddress(module, "IFFPutLine");
    plugin->seek = (SeekEntry)(void *)GetProcAddress(module, "IFFSeek");
}

static void CheckVersionResource(HMODULE module) {
    const char *how = "version resource";
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    /* When the buffer is too small the function returns its full size, so a length equal to it
       means a cut path. */
    Check(length > 0 && length < sizeof path, how, "the DLL's path is known");
    DWORD unused = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &unused);
    Check(size > 0, how, "the DLL carries one");
    void *data = size == 0 ? NULL : HeapAlloc(GetProcessHeap(), 0, size);
    if (data == NULL) {
        /* Nothing has been allocated at this point, so there is nothing to free. */
        return;
    }
    Check(GetFileVersionInfoA(path, 0, size, data), how, "it can be read");
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT fixedBytes = 0;
    /* `fixed` will point into `data`, as `text` does below, so both are good only until the
       HeapFree. The size is looked at only after the query has succeeded. */
    BOOL found = VerQueryValueA(data, "\\", (void **)&fixed, &fixedBytes) && fixedBytes >= sizeof *fixed;
    Check(found && fixed->dwSignature == 0xFEEF04BDu, how, "it holds the fixed record");
    if (found) {
        /* MAKELONG takes the low word first. Version 1.2.3 is thus 0x00010002 and 0x00030000,
           which reads as 1.2.3.0. */
        Check(fixed->dwFileVersionMS == MAKELONG(TGAIFF_VERSION_MINOR, TGAIFF_VERSION_MAJOR) &&
                  fixed->dwFileVersionLS == MAKELONG(0, TGAIFF_VERSION_PATCH),
              how, "the file version is the project version");
        Check(fixed->dwFileType == VFT_DLL, how, "the file type is DLL");
    }
    const char *text = NULL;
    UINT textBytes = 0;
    Check(VerQueryValueA(data, "\\StringFileInfo\\040904B0\\FileVersion", (void **)&text, &textBytes) &&
              text != NULL && strcmp(text, TGAIFF_VERSION) == 0,
          how, "the version text is the project version");
    HeapFree(GetProcessHeap(), 0, data);
}

static BOOL WriteWholeFile(const char *path, const unsigned char *bytes, DWORD count) {
    /* CREATE_ALWAYS is needed because the caller's temporary file already exists, empty. */
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    DWORD written = 0;
    /* A write can succeed with fewer bytes than asked for, so the count is compared too. */
    BOOL good = WriteFile(file, bytes, count, &written, NULL) && written == count;
    /* CloseHandle stands first so that the handle is closed even when the write failed. */
    return CloseHandle(file) && good;
}

static void ReadSampleFile(const Plugin *plugin) {
    const char *how = "sample file";
    char folder[MAX_PATH];
    char path[MAX_PATH];
    DWORD length = GetTempPathA(sizeof folder, folder);
    /* GetTempPathA returns the size it needs when the buffer is too small. With 0 as its number,
       GetTempFileNameA picks an unused name and creates the file. */
    if (length == 0 || length >= sizeof folder || GetTempFileNameA(folder, "tga", 0, path) == 0) {
        Check(0, how, "a temporary file can be made");
        return;
    }
    unsigned char sample[kSampleBytes];
    BuildSample(sample);
    Check(WriteWholeFile(path, sample, sizeof sample), how, "it is written");
    ReadSampleByName(plugin, path);
    /* The delete doubles as a test: it would fail if the plug-in still held the file open. */
    Check(DeleteFileA(path), how, "no handle holds it after the close");
    IFFImageInfo info = {0, 0, 0, 0, 0, 0, 0};
    Check(plugin->open(path, IFF_OPEN_READ, &info) == -IFF_ERR_OPEN, how,
          "once deleted it is refused with -8");
    /* The path names no file now, so the delete below succeeds only if this call leaves one there. */
    WriteAndReadBack(plugin, path);
    Check(DeleteFileA(path), how, "no handle holds the written file after the close");
}

int __cdecl main(void) {
    HMODULE module = LoadLibraryA("tgaiff.dll");
    if (module == NULL) {
        printf("FAILED: LoadLibraryA(\"tgaiff.dll\"): error %lu\n", GetLastError());
        /* Without the DLL no check can run, so the totals are not printed. */
        return 1;
    }
    Plugin plugin = {NULL, NULL, NULL, NULL, NULL, NULL};
    CheckExports(module, &plugin);
    CheckVersionResource(module);
    /* Calling needs all six entry points; if one is missing, CheckExports has already counted the
       failure and only the calls are left out. */
    if (plugin.open != NULL && plugin.close != NULL && plugin.control != NULL && plugin.getLine != NULL &&
        plugin.putLine != NULL && plugin.seek != NULL) {
        ReadSampleFile(&plugin);
        ReadSampleThroughHostCallbacks(&plugin);
    }
    /* Unloading comes last, because the pointers in `plugin` lead into the DLL's code and are dead
       afterwards. */
    Check(FreeLibrary(module), "unload", "the DLL unloads");
    printf("windows host: %d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
