#include "graphics/Shader.h"

#include "graphics/DeviceResources.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"

namespace Engine {

namespace {

iResourcePtr createShader(const String& _path) { return new cShader(_path); }

}  // namespace

cShader::cShader(const String& _name) : iResource(_name) {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw "File manager not created.";
        files->readFile(_name, m_bytes);
        update();
    QV_CATCH("cShader::cShader(const String& _name )")
}

cShader::cShader(const String& _name, const void* _bytes, ULong _size) : iResource(_name) {
    QV_TRY
        const Byte* bytes = static_cast<const Byte*>(_bytes);
        if (bytes) m_bytes.assign(bytes, bytes + _size);
        update();
    QV_CATCH("cShader::cShader(const String& _name )")
}

cShader::~cShader() {
    try {
        if (m_handle) cDeviceResources::releaseShader(m_handle);
        m_handle = 0;
    } catch (...) {
        try {
            rethrowWithTrace("cShader::~cShader()");
        } catch (const String& trace) {
            logError(trace);
        } catch (...) {
        }
    }
}

void cShader::preUpdate() {
    QV_TRY
        if (m_handle) cDeviceResources::releaseShader(m_handle);
        m_handle = 0;
    QV_CATCH("void cShader::preUpdate()")
}

void cShader::update() {
    QV_TRY
        // A shader still held (an update without preUpdate) is replaced, not
        // leaked.
        if (m_handle) cDeviceResources::releaseShader(m_handle);
        m_handle = 0;
        cDeviceResources::createShader(m_bytes.data(), static_cast<ULong>(m_bytes.size()), m_handle);
    QV_CATCH("void cShader::update()")
}

void cShader::registerCreator() { cResourceManager::setCreator(RESOURCE_SHADER, createShader); }

}  // namespace Engine
