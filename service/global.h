#pragma once
// CGlobal: the service-wide options. The logging level that the verbose lines of
// the service test, the options of the on-screen display and of the API server
// kept in HKEY_LOCAL_MACHINE "Software\Halvik\Kelt\Service", and a few run-time
// values of the service.
//
// The one instance (Global()) is built with the defaults before the service
// starts; the service start loads it, the shutdown saves it. The options are read
// by every thread without a lock: only the service start and shutdown and the main
// loop (the connection attempts) write them.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "api/api_server_options.h"
#include "foundation/log/logging_level.h"

// A colour of the on-screen display: red, green, blue, alpha.
using sOSDColor = std::array<uint8_t, 4>;

class CGlobal : public cLoggingLevel, public Halvik::KeltService::APIServer::IApiServerOptions {
public:
    static constexpr const char* kRegistryPath = "Software\\Halvik\\Kelt\\Service";

    // Reads the options; each missing value (or one of another type) keeps its
    // current value. The value AnsiCodePage chooses the process's ANSI code page
    // (65001 UTF-8, the default, or 1252); another number is logged and ignored. A missing key is created
    // with the current values (Save); the result is then false, as for any key that cannot be opened.
    bool Load();
    // Writes the options the service keeps: the on-screen display's, the quick
    // menu switch and the log's maximum size. The logging levels and the API
    // options are only ever read. False when the key cannot be created.
    bool Save();

    int32_t GetApiLoggingLevel() const override { return m_lAPI_LoggingLevel; }
    bool IsApiLatencyCheckEnabled() const override { return m_bAPI_LatencyCheckEnabled; }
    int32_t GetApiMaxAcceptedLatencyMs() const override { return m_lAPI_MaxAcceptedLatencyMs; }
    bool IsApiSendSyncedPositionOnlyIfAcceptableQualification() const override
    {
        return m_bAPI_SendSyncedPositionOnlyIfAcceptableQualification;
    }

    std::string m_sProgramFolder;   // set at start
    std::string m_sServiceVersion;  // the program's file version, set at start
    bool m_bOSD_Enabled = true;
    sOSDColor m_OSD_DefaultColor{78, 158, 47, 255};
    sOSDColor m_OSD_WarningColor{253, 190, 2, 255};
    sOSDColor m_OSD_ThirdColor{44, 155, 206, 255};  // not stored
    int32_t m_lOSD_Position = 4;
    bool m_bQuickMenu_Enabled = false;
    bool m_bEventLogOff = false;
    std::atomic<int32_t> m_lConnectionAttempts{0};
    // Switched by the tray menu and by the arm mover; not stored.
    std::atomic<bool> m_bDisplayEncoderErrors{false};
    int32_t m_lLogging_MaxFileSize = 5242880;
    bool m_bAPI_SendSyncedPositionOnlyIfAcceptableQualification = true;
    int32_t m_lAPI_LoggingLevel = 0;
    bool m_bAPI_LatencyCheckEnabled = false;
    int32_t m_lAPI_MaxAcceptedLatencyMs = 500;
};

// The service's one instance.
CGlobal& Global();
