#include "trackers/qbk/tracker_library.h"

#include "platform/process/trusted_path.h"

bool cQBKTrackerLibrary::Open(const std::string& path, std::string& error)
{
    if (m_library.IsOpen()) return true;
    // The library runs inside the server: only a trusted one is loaded (a missing
    // one is left to the loader, which says so).
    if (const std::string problem = platform::TrustedPathProblemUnlessMissing(path); !problem.empty()) {
        error = "'" + path + "' refused: " + problem;
        return false;
    }
    if (!m_library.Open(path, error)) return false;
    m_createConnection =
        reinterpret_cast<QBKCreateConnectionFn>(m_library.Symbol("QBKCreateConnection", error));
    m_getErrorInfo = reinterpret_cast<QBKGetErrorInfoFn>(m_library.Symbol("QBKGetErrorInfo", error));
    m_fileVersion = reinterpret_cast<QBKFileVersionFn>(m_library.Symbol("QBKFileVersion", error));
    if (m_createConnection && m_getErrorInfo && m_fileVersion) return true;
    m_library.Close();
    return false;
}

cComPtr<qbk::IConnection> cQBKTrackerLibrary::CreateConnection(qbk::HResult& hr) const
{
    cComPtr<qbk::IUnknown> object;
    hr = m_createConnection ? m_createConnection(object.Put()) : qbk::E_Pointer;
    if (qbk::Failed(hr) || !object) return {};
    return object.Query<qbk::IConnection>(qbk::IID_Connection, hr);
}

bool cQBKTrackerLibrary::TakeErrorInfo(std::u16string& description) const
{
    return m_getErrorInfo && m_getErrorInfo(&description) == qbk::S_Ok;
}

std::string cQBKTrackerLibrary::FileVersion() const
{
    return m_fileVersion ? m_fileVersion() : "";
}
