#pragma once
// A Tavero arm scripted from tests: queued reports (the last one repeats, without
// its latch flags, when the queue is empty, or a report maker moves the arm), the arm's identity, its reset
// state, a one-wire probe, armspecs bytes and failures of any call by name. It
// records the tones and outputs it was asked for and every call it saw.
// Thread-safe.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vendorlibs/velcx/tavero_arm_device.h"

struct sTaveroTone {
    uint32_t dwFrequency = 0;
    uint32_t dwDuration = 0;
    bool operator==(const sTaveroTone&) const = default;
};

class cScriptedTaveroArm : public ITaveroArmDevice {
public:
    // A six-axis arm, every axis reset, generation '2', no probe.
    cScriptedTaveroArm();

    // Script.
    void QueueReport(const sTaveroArmReport& report);
    // Reports made on demand once the queue is empty (the demo's moving arm).
    void SetReportMaker(std::function<sTaveroArmReport(uint32_t index)> maker);
    // The call fails `times` times with `errorCode` (times < 0: always).
    void FailCall(const std::string& call, int times = 1, uint32_t errorCode = 0x25145710);
    void SetIdentity(const sTaveroArmIdentity& identity);
    // Whether the arm counts as reset; a report with every axis reset makes it so.
    void SetResetDone(bool done);
    void SetOneWireProbe(std::optional<std::array<uint8_t, 8>> id, std::vector<uint8_t> memory = {});
    void SetArmspecs(std::vector<std::byte> bytes, bool compressed = true);

    // What happened.
    std::vector<sTaveroTone> Tones() const;
    std::vector<std::pair<uint32_t, uint32_t>> Outputs() const;
    // How often the call was seen (failed ones included).
    int CallCount(const std::string& call) const;

    // ITaveroArmDevice.
    bool Accept(std::string_view call, uint32_t& errorCode) override;
    sTaveroArmIdentity Identity() override;
    sTaveroArmReport NextReport() override;
    bool ResetDone() override;
    bool OneWireId(std::array<uint8_t, 8>& id) override;
    std::array<uint8_t, 32> OneWirePage(uint32_t page) override;
    std::vector<std::byte> Armspecs() override;
    bool ArmspecsCompressed() override;
    void StoreArmspecs(std::vector<std::byte> bytes) override;
    void Sound(uint32_t frequency, uint32_t duration) override;
    void Output(uint32_t value, uint32_t channel) override;

private:
    struct sFailure {
        int nTimes = 0;
        uint32_t dwCode = 0;
    };
    mutable std::mutex m_lock;
    std::deque<sTaveroArmReport> m_Reports;
    sTaveroArmReport m_LastReport;
    std::function<sTaveroArmReport(uint32_t)> m_ReportMaker;
    uint32_t m_dwMadeReports = 0;
    bool m_bResetDone = true;
    std::map<std::string, sFailure, std::less<>> m_Failures;
    std::map<std::string, int, std::less<>> m_Calls;
    sTaveroArmIdentity m_Identity;
    std::optional<std::array<uint8_t, 8>> m_OneWireId;
    std::vector<uint8_t> m_OneWireMemory;
    std::vector<std::byte> m_Armspecs;
    bool m_bArmspecsCompressed = true;
    std::vector<sTaveroTone> m_Tones;
    std::vector<std::pair<uint32_t, uint32_t>> m_Outputs;
};
