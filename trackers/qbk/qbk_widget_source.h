#pragma once
// What the QBK tracker widget uses of its mover and of the tracker objects the
// mover holds. Reads come back as values; every call fails by raising a text
// (a tracker error carries its description). Called on the widget's thread only,
// always under the widget's mover lock (cQBKWidgetMover).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/result_codes.h"

// A measurement profile as the widget tells them apart.
enum class eQBKProfileKind {
    Other,
    Stationary,          // has an accuracy
    ContinuousTime,      // continuous, first kind: a time parameter
    ContinuousDistance,  // continuous, second kind: a distance parameter
};

enum class eQBKTargetKind { Other, Reflector, Scanner };

struct sQBKWidgetProfile {
    std::string sName;
    eQBKProfileKind kind = eQBKProfileKind::Other;
};

struct sQBKWidgetTarget {
    std::string sName;  // a reflector's name; empty for other targets
    eQBKTargetKind kind = eQBKTargetKind::Other;
    bool bSelected = false;
    bool bPreselected = false;
};

// The tracker's measurement status values.
inline constexpr int32_t kQBKStatusReadyToMeasure = 0;
inline constexpr int32_t kQBKStatusMeasuring = 1;

class IQBKWidgetSource {
public:
    virtual ~IQBKWidgetSource() = default;

    // The mover's measurement status text and state code (2 ready, 3 measuring, 1 not ready).
    virtual ResultCode GetMeasurementStatus(std::string& text, uint32_t& state) = 0;
    virtual bool IsStableProbingEnabled() = 0;
    virtual void EnableStableProbing(bool on) = 0;
    // The name of the mover's current probe (a copy taken under its lock).
    virtual std::string CurrentProbeName() = 0;

    // The tracker's measurement status value.
    virtual int32_t MeasurementStatus() = 0;
    virtual void StartMeasurement() = 0;
    virtual void StopMeasurement() = 0;
    // Measures a stationary point and hands it to the mover as a normal
    // measurement; false when the tracker gave none.
    virtual bool MeasureStationary() = 0;
    virtual void ShowOverviewCamera() = 0;
    virtual void Initialize() = 0;
    virtual void FindReflector() = 0;
    virtual bool GetRelatch() = 0;
    virtual void PutRelatch(bool on) = 0;

    // The profile collection in index order, and the selected profile (none
    // when the tracker has none selected).
    virtual std::vector<sQBKWidgetProfile> Profiles() = 0;
    virtual std::optional<sQBKWidgetProfile> SelectedProfile() = 0;
    virtual void SelectProfile(int32_t index) = 0;
    // A stationary profile's accuracy value: the selected one, or the one at `index`.
    virtual int32_t SelectedAccuracy() = 0;
    virtual void PutAccuracy(int32_t index, int32_t value) = 0;
    // The selected continuous profile's parameter.
    virtual double SelectedParameter() = 0;
    virtual void PutSelectedParameter(double value) = 0;

    // The target collection in index order (selection and pre-selection compared
    // as object identities), and the kind of the selected target (none when none).
    virtual std::vector<sQBKWidgetTarget> Targets() = 0;
    virtual std::optional<eQBKTargetKind> SelectedTargetKind() = 0;
    // Selects the reflector target at `index`.
    virtual void SelectReflector(int32_t index) = 0;
};
