#include "graphics/Shader.h"

#include "graphics/DeviceResources.h"
#include "platform/graphics/vs11/Vs11.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/FileErrors.h"
#include "system/FileManager.h"
#include "system/ResourceManager.h"

namespace Engine {

namespace {

gsl::owner<iResourcePtr> createShader(const String& _path) { return new cShader(_path); }

}  // namespace

cShader::cShader(const String& _name) : iResource(_name) {
    QV_TRY
        iFileManager* files = iFileManager::getInstance();
        if (!files) throw "File manager not created.";
        files->readFile(_name, m_bytes);
        // A file of the data folder that is no shader is a load error that
        // names the file, not a shader that silently never draws.
        if (m_bytes.empty()) throw "empty file";
        platform::sVs11Options options;
        options.name = _name;
        std::string glsl;
        std::string error;
        if (!platform::translateVs11Bytes(m_bytes.data(), m_bytes.size(), options, glsl, error)) throw String(error);
        update();
}
catch (...) {
    rethrowNamingFile(_name, "cShader::cShader(const String& _name )");
}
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
