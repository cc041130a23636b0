#include <windows.h>

// The plug-in keeps no state that loading or unloading must set up or tear
// down, so every notification succeeds.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}
