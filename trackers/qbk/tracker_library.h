#pragma once
// The tracker object library, loaded by its absolute path: its connection object
// (what creating the connection class gives), the error information that a failed
// call leaves, and its file version. The library stays loaded while this object
// lives, so every object taken from it must be released first.

#include <string>

#include "platform/shared_library.h"
#include "trackers/qbk/com_ptr.h"
#include "vendorlibs/qbk/qbk_library.h"

class cQBKTrackerLibrary {
public:
    // Loads the library at `path` once, when it is trusted (platform/process/trusted_path.h);
    // false with the reason (the trust rule's or the loader's) in `error`.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return m_library.IsOpen(); }
    // A new connection object, or an empty pointer with the failure in `hr`.
    cComPtr<qbk::IConnection> CreateConnection(qbk::HResult& hr) const;
    // The description that the calling thread's last failed call left, if any.
    bool TakeErrorInfo(std::u16string& description) const;
    std::string FileVersion() const;

private:
    platform::SharedLibrary m_library;
    QBKCreateConnectionFn m_createConnection = nullptr;
    QBKGetErrorInfoFn m_getErrorInfo = nullptr;
    QBKFileVersionFn m_fileVersion = nullptr;
};
