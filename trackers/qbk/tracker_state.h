#pragma once
// What the QBK mover knows of the tracker besides its measurements: identity,
// compensation, environment and measurement preconditions, each under a lock of its
// own (the library's event threads write them while the main thread and the widget
// read them). No method holds two of these locks, and none calls out while holding
// one: the widget is told what changed after the lock is released.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "movers/machine_state.h"
#include "trackers/qbk/tracker_records.h"

// Widget update codes: what changed.
inline constexpr uint32_t kWidgetUpdateTrackerInfo = 0;
inline constexpr uint32_t kWidgetUpdateMeasurementStatus = 1;
inline constexpr uint32_t kWidgetUpdateProbeChange = 2;
inline constexpr uint32_t kWidgetUpdateEnvironment = 3;

// Copies a record's binary form into its area of the private information, zero
// terminated, when it is at most `limit` bytes (the area holds limit + 1); a longer
// form is not copied and the area keeps what it held. True when copied.
template <size_t N>
bool CopySerialisedForm(const std::string& form, char (&area)[N], size_t limit)
{
    static_assert(N > 0);
    if (form.size() > limit || form.size() >= N) return false;
    std::copy(form.begin(), form.end(), area);
    area[form.size()] = '\0';
    return true;
}

class cQBKTrackerState {
public:
    using WidgetUpdate = std::function<void(uint32_t code)>;

    explicit cQBKTrackerState(WidgetUpdate widgetUpdate = {}) : m_widgetUpdate(std::move(widgetUpdate)) {}

    // The five texts as the tracker gives them; widget code 0.
    void SetTrackerInfo(const std::u16string& name, const std::u16string& productName,
                        const std::u16string& serialNumber, const std::u16string& comment,
                        const std::u16string& firmware);
    sQBKTrackerInfo TrackerInfo();
    // The three texts and the value of the compensation; no widget message.
    void SetCompensation(const std::u16string& text1, const std::u16string& text2,
                         const std::u16string& text3, double value);
    // No compensation object: an empty record.
    void ClearCompensation();
    // Widget code 3.
    void SetEnvironment(const sQBKEnvironment& environment);
    sQBKEnvironment Environment();
    // Replaces the list; widget code 1 when `tellWidget`.
    void SetPreconditions(std::vector<sQBKPrecondition> preconditions, bool tellWidget = true);
    std::vector<sQBKPrecondition> Preconditions();

    // The binary forms of the tracker information (at most 200 bytes), compensation
    // (200) and environment (80) into their areas of `info`.
    void WriteSerialisedForms(sPrivArmInfo& info);

private:
    void PostWidgetUpdate(uint32_t code);

    WidgetUpdate m_widgetUpdate;
    std::mutex m_csTrackerInfo;
    sQBKTrackerInfo m_TrackerInfo;
    std::mutex m_csCompensation;
    sQBKCompensation m_Compensation;
    std::mutex m_csEnvironment;
    sQBKEnvironment m_Environment;
    std::mutex m_csPreconditions;
    std::vector<sQBKPrecondition> m_Preconditions;
};
