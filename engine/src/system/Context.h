#pragma once
// The start-up record: the entry point fills it, the engine root and the
// services it builds read it. It must outlive the engine (the file manager
// keeps a reference to it).
#include "system/String.h"
#include "system/Types.h"

namespace Engine {

// Window-system handles, opaque to the engine.
using HWND = void*;
using HINSTANCE = void*;

struct sContext {
    // A window to draw into; null lets the engine create its own and store it here.
    HWND m_hwnd = nullptr;
    HINSTANCE m_hinstance = nullptr;
    // True: no sound manager is created.
    Bool m_noSound = false;
    // Called once before the message loop starts, and when it ends (its answer
    // is the loop's answer).
    Bool (*m_onStart)(void*) = nullptr;
    Bool (*m_onExit)(void*) = nullptr;
    void* m_userData = nullptr;
    // Name of the data folder under the executable's folder ("Data").
    const char* m_dataFolder = nullptr;
    // Null-terminated list of further folders (under the executable's folder)
    // to index, or null.
    const char* const* m_extraFolders = nullptr;
    // Replaces the executable's file name in the window-class name.
    const char16_t* m_windowClass = nullptr;
    // True: a second copy only raises the first one and exits.
    Bool m_singleInstance = true;
    // Asked once per pack (path relative to its folder) before it is opened;
    // false leaves the pack out. Null takes every pack.
    Bool (*m_fileFilter)(const String&) = nullptr;
};

}  // namespace Engine
