#pragma once
// The records of the settings requests: the first version's setting record
// (request 2007's payload and request 2009's answer) in its narrow and wide
// forms, and the second version's 48-byte header (requests 2015 and 2016).

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct sKeltSettingA {
    int32_t lSettingId;
    char szValue[260];
};
static_assert(sizeof(sKeltSettingA) == 264);

struct sKeltSettingW {
    int32_t lSettingId;
    char16_t wszValue[258];
};
static_assert(sizeof(sKeltSettingW) == 520);

struct sKeltSettingV2Header {
    int32_t lSettingId;
    int32_t lParameter1;
    int32_t lParameter2;
    int32_t lValueType;  // set by a get from the check table
    uint8_t btReserved[32];
};
static_assert(sizeof(sKeltSettingV2Header) == 48);
static_assert(offsetof(sKeltSettingV2Header, lValueType) == 12);

#pragma pack(pop)

// The settings a client reads and changes by id: 1 to 13 in both versions, the
// others in the second version only.
enum eKeltSettingId : int32_t {
    SETTING_ID_LANGUAGE = 1,
    SETTING_ID_MANAGE_LONG_PRESS = 2,
    SETTING_ID_PLAYBACK_VOLUME = 3,
    SETTING_ID_MOVER_TYPE = 4,  // 0, 1, 2 for the mover types 0, 1, 7
    SETTING_ID_IP_ADDRESS = 5,
    SETTING_ID_STOPS_ENABLED = 6,
    SETTING_ID_REMOTE_MOUSE_AVAILABLE = 7,
    SETTING_ID_REMOTE_MOUSE_AUTO_SUPPRESS = 8,
    SETTING_ID_MAX_CAPTURE_FREQUENCY = 9,
    SETTING_ID_SOUND_ON_EVENT = 10,
    SETTING_ID_CAPTURE_MODE = 11,
    SETTING_ID_CAPTURE_MODE_PARAMETER = 12,
    SETTING_ID_DEPTH_SOUND = 13,
    SETTING_ID_AVAILABLE_MODES = 2000,
    SETTING_ID_CURRENT_MODE = 2001,
    SETTING_ID_AVAILABLE_MODE_PARAMETERS = 2002,
    SETTING_ID_MODE_PARAMETER = 2003,
    SETTING_ID_AVAILABLE_SENSITIVITIES = 2004,
    SETTING_ID_CURRENT_SENSITIVITY = 2005,
    SETTING_ID_AVAILABLE_FILTER_TYPES = 2006,
    SETTING_ID_FILTER_VALUE = 2007,
    SETTING_ID_MAX_KEYSTONE = 2008,
    SETTING_ID_CURRENT_KEYSTONE = 2009,
    SETTING_ID_MAX_KEYSTONE_V2 = 2013,
    SETTING_ID_CURRENT_KEYSTONE_V2 = 2014,
    SETTING_ID_SERVICE_VERSION = 2015,
    SETTING_ID_SPECS_DATE = 2016,
    SETTING_ID_SYSTEM_CAPABILITIES = 2017,
};

// Value types of the second version.
enum eKeltSettingType : int32_t {
    SETTING_TYPE_TEXT = 1,         // wide text with its terminating zero
    SETTING_TYPE_INT = 2,          // int32
    SETTING_TYPE_VALUE8 = 3,       // an 8-byte value
    SETTING_TYPE_KEYSTONE = 4,     // 48 bytes
    SETTING_TYPE_VALUE_LIST = 5,   // 96-byte entries
    SETTING_TYPE_KEYSTONE_V2 = 6,  // 104 bytes
};

// What a second-version setting needs of the mounted probe or the arm.
enum eSettingCondition : uint32_t {
    SETTING_NEEDS_NOTHING = 0,
    SETTING_NEEDS_SCANNER_PROBE = 1,
    SETTING_NEEDS_BRX_PROBE = 2,
    SETTING_NEEDS_QZ_PROBE = 3,
    SETTING_NEEDS_ARM_ON = 4,
};

struct sKeltSettingChecks {
    int32_t lSettingId;
    int32_t lValueType;  // eKeltSettingType
    bool bGet;
    bool bSet;
    eSettingCondition eNeeds;
    uint32_t dwAreas;  // the CKeltSettings::Write areas of an update
    bool bRestart;     // an update restarts the communication
};

// The row of `settingId`, or null.
const sKeltSettingChecks* GetKeltSettingChecks(int32_t settingId);
