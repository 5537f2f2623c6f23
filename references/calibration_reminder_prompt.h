#pragma once
// cOrlantCalibrateDlg: the rules of the prompt that suggests calibrating a probe
// the arm has just detected, and lets the operator silence the suggestion for a
// while; no drawing. The desktop runs it modally (ui::IProbeCalibrationPrompts),
// calls OnInitDialog, shows the controls as the model says and hands the
// operator's input to the handlers. It ends with 6 (Calibrate) or 7 (Continue);
// both answers store the keep-silent policy first.
//
// Store rules ("Warn me every time" or "Keep quiet" with one of five entries):
//   warn every time -> policy 0; entry 0 -> 1 (until another probe); entry 1 -> 2
//   (until another arm); entries 2 and 3 -> 3 until the local time plus one day or
//   one week; entry 4 -> 4 (indefinitely). "Keep quiet" without an entry shows
//   translation 15606 and keeps the prompt open. The Arm area is then written with
//   all its groups; a failed write is only logged.
// Errors raised inside OnInitDialog and StoreSettings are logged and shown in the
// service message box. Time comes from the injected clock. The settings are
// changed under their lock, so the prompt may run on any thread.

#include <array>
#include <string>

#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"

namespace ui {
class IMessageBox;
}

class cOrlantCalibrateDlg {
public:
    static constexpr int kIdCalibrate = 6;
    static constexpr int kIdContinue = 7;
    static constexpr int kEntryCount = 5;

    cOrlantCalibrateDlg(CKeltSettings& settings, platform::Clock& clock, ui::IMessageBox* messageBox);

    // Question text, the five entries, "Warn me every time" checked and the entry
    // list disabled. False after a caught error.
    bool OnInitDialog();
    void OnBnClickedWarnEveryTime();
    void OnBnClickedKeepQuiet();
    // The entry list's selection: 0 to 4, or -1 for none.
    void SelectEntry(int index);
    // Store, then end with 6 or 7; 0 when storing failed and the prompt stays open.
    int OnBnClickedCalibrate();
    int OnBnClickedContinue();
    // The policy of the controls into the settings. False when nothing was stored.
    bool StoreSettings();

    const std::string& QuestionText() const { return m_strQuestion; }
    const std::array<std::string, kEntryCount>& Entries() const { return m_Entries; }
    bool IsWarnEveryTimeChecked() const { return m_bWarnEveryTime; }
    bool IsKeepQuietChecked() const { return m_bKeepQuiet; }
    bool IsEntryListEnabled() const { return m_bEntryListEnabled; }
    int SelectedEntry() const { return m_nSelectedEntry; }
    // StoreSettings sends the focus to the entry list when no entry is chosen.
    bool EntryListHasFocus() const { return m_bEntryListFocus; }

private:
    CKeltSettings& m_settings;
    platform::Clock& m_clock;
    ui::IMessageBox* m_pMessageBox;
    std::string m_strQuestion;
    std::array<std::string, kEntryCount> m_Entries;
    bool m_bWarnEveryTime = false;
    bool m_bKeepQuiet = false;
    bool m_bEntryListEnabled = true;
    int m_nSelectedEntry = -1;
    bool m_bEntryListFocus = false;
};
