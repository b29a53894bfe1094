#pragma once
// The OpenGL backend of the graphics device layer. It draws through a GL
// context made on the window layer's window (an SDL window created with
// SDL_WINDOW_OPENGL, passed as its native handle) into an off-screen back
// buffer of the requested size and format, which present() scales onto the
// window. The fixed-function stages the renderer uses (transforms, vertex
// blending, lights and material, one texture stage, alpha test, blending,
// depth and stencil, fill mode) are emulated by one shader program; vertex
// shaders given as vs.1.1 tokens are translated to GLSL.
//
// Main thread only, except what Device.h allows on any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Device.h"

namespace platform::gfx {

// programFolder: where the devices keep the programs they link, between
// runs (made when missing; "" keeps none). A program built before from the
// same sources on the same driver is then loaded, not compiled again.
std::unique_ptr<iGraphicsSystem> createGLGraphicsSystem(std::string programFolder = {});
// The system's software rasteriser starts one thread a processor with its
// first context and waits for every one of them at each frame's end and at
// its teardown: one it could not make (a task or memory limit reached)
// leaves it, and the program, waiting for ever. Where that many threads
// cannot be made now, beside the few the program starts itself, it is asked
// to rasterise on the drawing thread instead (LP_NUM_THREADS=0), unless the
// user chose a count. True when it was asked. Made graphics systems call it
// before the library is loaded.
bool fitRasteriserToThreads();
// The running program's folder for them: "<executable name>/programs/" in
// the user's cache folder; "" where there is none.
std::string defaultProgramFolder();

// Why the last OpenGL device creation on this thread failed ("" when none did).
std::string lastGLDeviceError();

// Turns a vs.1.1 token stream into a GLSL vertex shader (see
// platform/graphics/vs11/Vs11.h for the text it must produce). Returns false
// with a reason when the stream cannot be translated.
using tVertexShaderTranslator = bool (*)(const std::uint32_t* tokens, std::size_t count, std::string& glsl,
                                         std::string& error);
// The translator OpenGL devices use (translateVs11 unless replaced); null
// refuses every vertex shader with kErrNotAvailable.
void setVertexShaderTranslator(tVertexShaderTranslator translator);
tVertexShaderTranslator vertexShaderTranslator();

}  // namespace platform::gfx
