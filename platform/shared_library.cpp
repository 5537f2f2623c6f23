/*
 * Wraps the dynamic loader in an object that owns at most one library handle, turning the loader's
 * failures into error texts for the caller.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

namespace {
std::string LoaderError(const char* fallback)
{
    const char* reason = dlerror();
    return reason ? reason : fallback;
}
}  // namespace

SharedLibrary::~SharedLibrary()
{
    Close();
}

bool SharedLibrary::Open(const std::string& path, std::string& error)
{
    // The old library goes first, so after a failed Open nothing is loaded and earlier symbols are
    // invalid.
    Close();
    if (path.empty() || path.front() != '/') {
        error = "Not an absolute library path: \"" + path + "\"";
        return false;
    }
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        error = LoaderError("Cannot load the library");
        return false;
    }
    return true;
}

void* SharedLibrary::Symbol(const char* name, std::string& error) const
{
    if (!m_handle) {
        error = "No library loaded";
        return nullptr;
    }
    // Clears any older error, so the reason read below belongs to this lookup.
    dlerror();
    void* symbol = dlsym(m_handle, name);
    if (!symbol) error = LoaderError("Symbol not found");
    return symbol;
}

bool SharedLibrary::IsLoaded(const std::string& path)
{
    // RTLD_NOLOAD loads nothing, but a hit still adds a reference, which dlclose gives back.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

void SharedLibrary::Close()
{
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
}

}  // namespace platform
