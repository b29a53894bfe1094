/*
 * Hands the resource manager one creator per graphics resource class; each class's own
 * registerCreator does the registering.
 */
#include "graphics/GraphicsResources.h"

#include "graphics/Animation.h"
#include "graphics/Font.h"
#include "graphics/Mesh.h"
#include "graphics/Shader.h"

namespace Engine {

void registerGraphicsResources() {
    cFont::registerCreator();
    cAnimation::registerCreator();
    iMesh::registerCreator();
    cShader::registerCreator();
}

}  // namespace Engine
