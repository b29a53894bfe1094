#pragma once
// Plugs the resource kinds of the graphics folder into the resource manager:
// bitmap fonts ("fnt"), animations ("anim"), meshes ("mesh") and vertex
// shaders ("vsh"). The renderer calls it when it starts.
namespace Engine {

void registerGraphicsResources();

}  // namespace Engine
