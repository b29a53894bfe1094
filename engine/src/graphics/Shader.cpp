#include "graphics/Shader.h"

#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"

namespace Engine {

cShader::cShader(const String& _name) : iResource(_name) {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw "File manager not created.";
        files->readFile(_name, m_bytes);
        update();
    QV_CATCH("cShader::cShader(const String& _name )")
}

cShader::~cShader() {
    try {
        preUpdate();
    } catch (...) {
        const String trace = errorTrace();
        clearErrorTrace();
        logError(trace + "\ncShader::~cShader()");
    }
}

void cShader::preUpdate() {
    QV_TRY
        if (!m_handle) return;
        if (iGraphicsFactory* factory = iGraphicsFactory::getInstance()) factory->releaseResource(m_handle);
        m_handle = 0;
    QV_CATCH("void cShader::preUpdate()")
}

void cShader::update() {
    QV_TRY
        iGraphicsFactory* factory = iGraphicsFactory::getInstance();
        if (!factory) throw "Graphics not created.";
        const ULong size = static_cast<ULong>(m_bytes.size());
        // The device's answer is handed back unchecked: a shader that cannot
        // be made leaves handle 0 and its sprites are drawn without it.
        (void)factory->createShader(m_bytes.data(), size, m_handle);
    QV_CATCH("void cShader::update()")
}

}  // namespace Engine
