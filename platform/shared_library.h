#pragma once
// A shared library loaded at run time by its absolute path (the stand-in for the
// system's dynamic loading of a maker's library). A relative name is refused, so
// the library is never looked for along a search path. The library stays loaded
// while the object lives; symbols taken from it must not outlive it.

#include <string>

namespace platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads `path`, all symbols resolved now and kept local. False with the
    // loader's reason in `error` when it fails or `path` is not absolute.
    bool Open(const std::string& path, std::string& error);
    // The named symbol, or null with the loader's reason in `error`.
    void* Symbol(const char* name, std::string& error) const;
    bool IsOpen() const { return m_handle != nullptr; }
    // Whether the library at `path` is loaded in this process, by anyone.
    static bool IsLoaded(const std::string& path);
    void Close();

private:
    void* m_handle = nullptr;
};

}  // namespace platform
