#pragma once
// The names, texts, sounds, indicators and probe-data offsets of the probe-change
// handling.

#include <cstddef>
#include <cstdint>

namespace probechange {

inline constexpr const char* kMethodManageProbeChange = "COrx::ManageProbeChange";
inline constexpr const char* kMethodCreateProbeInSpecs = "COrx::CreateProbeInSpecs";
inline constexpr const char* kCaption = "KeltService";

// Message box flags and answers.
inline constexpr uint32_t kBoxWarning = 0x10030;
inline constexpr uint32_t kBoxQuestion = 0x10024;
inline constexpr uint32_t kBoxInformation = 0x10040;
inline constexpr uint32_t kBoxQuestionNotTopmost = 0x24;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
inline constexpr int kAnswerCalibrate = 6;
inline constexpr int kAnswerOk = 1;

// Translations.
inline constexpr uint32_t kTextUnknownError = 10003;
inline constexpr uint32_t kTextNameCancelled = 10136;
inline constexpr uint32_t kTextInvalidateConfirm = 10207;
inline constexpr uint32_t kTextWithoutAdapter = 15610;
inline constexpr uint32_t kTextWithAdapter = 15611;
inline constexpr uint32_t kTextAdapterQuestion = 15612;
inline constexpr uint32_t kTextProbeNamePrompt = 20013;
inline constexpr uint32_t kTextUnknownProbeType = 30003;
inline constexpr uint32_t kTextCalibrationNotStarted = 30032;
inline constexpr uint32_t kTextCalibrationQuestion = 30033;
inline constexpr uint32_t kTextProbeChanging = 30057;
inline constexpr uint32_t kTextForcedProbeNotInSpecs = 30067;
inline constexpr uint32_t kTextTemplateNeeded = 30071;
inline constexpr uint32_t kTextProbeNotAdded = 30074;
inline constexpr uint32_t kTextCustomProbeQuestion = 30089;
inline constexpr uint32_t kTextCustomProbeWithoutSpecs = 30090;
inline constexpr uint32_t kTextStoreInArm = 60000;
inline constexpr uint32_t kTextProbeMemoryUnreadable = 60004;
inline constexpr uint32_t kTextProbeSpecsRefused = 60017;
inline constexpr uint32_t kTextNewProbeComponent = 60036;

// Stored melodies of the arm.
inline constexpr uint32_t kSoundProbeIdentified = 7;
inline constexpr uint32_t kSoundNoProbe = 8;
inline constexpr uint32_t kSoundConditionsNotMet = 11;

// Self-monitoring indicators.
inline constexpr uint32_t kIndicatorDaysSinceCalibration = 30200;
inline constexpr uint32_t kIndicatorProbeOnAdapter = 80900;
inline constexpr uint32_t kIndicatorProbeMounted = 81000;
inline constexpr uint32_t kIndicatorAdapterChanged = 81100;

// Probe IDs and the arm's event management.
inline constexpr uint64_t kProbeWithoutMemory = 2;
inline constexpr uint8_t kNeutralEventManagement = 32;
// A non-contact probe's event management is asked for once the probe board had
// this long, and after a refusal for want of a probe board again at most this often.
inline constexpr uint32_t kProbeBoardFirstWaitMs = 1000;
inline constexpr uint32_t kProbeBoardRetryMs = 5000;
inline constexpr uint32_t kScannerModeWithStatusBit = 10;
inline constexpr uint32_t kControlPanelProbeSection = 8;

// Offsets in the probe data block and bits of its common byte 45.
inline constexpr std::size_t kQualificationByte = 60;
inline constexpr std::size_t kProbeManagementByte = 107;
inline constexpr std::size_t kEventManagementByte = 108;
inline constexpr std::size_t kReadingsByte = 109;
inline constexpr std::size_t kDelayByte = 110;
inline constexpr uint8_t kCustomProbeBit = 0x40;
inline constexpr uint8_t kAdapterMountedBit = 0x80;

}  // namespace probechange
