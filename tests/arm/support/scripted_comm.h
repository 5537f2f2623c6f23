#pragma once
// cScriptedComm: an in-memory arm transport for tests. What the arm sends is either
// queued by the test or produced by an in-process simulated arm from each frame the
// host writes. A read that finds too few bytes fails at once with a time-out (as
// the TCP transport does after its waits), so tests of retries run without waiting.
// It records every write and the transport time-out in force at every read.

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "arm/transport/orx_comm.h"
#include "arm/transport/usb/orx_usb_device.h"

namespace simarm {
class cSimArm;
}

namespace armtest {

class cScriptedComm : public COrxComm, public IOrxUsbDevice {
public:
    cScriptedComm() { m_dwTimeout = 400; }

    // Bytes the arm sends.
    void Queue(std::span<const uint8_t> bytes)
    {
        m_incoming.insert(m_incoming.end(), bytes.begin(), bytes.end());
        m_sent.insert(m_sent.end(), bytes.begin(), bytes.end());
    }
    // Everything the arm has sent so far.
    const std::vector<uint8_t>& SentByArm() const { return m_sent; }
    // A flush discards nothing (to replay a recorded stream whatever the host does).
    void KeepBytesOnFlush() { m_bKeepOnFlush = true; }
    // Bytes the arm sends after the next successful write (one entry per write).
    void QueueAnswer(std::vector<uint8_t> bytes) { m_answers.push_back(std::move(bytes)); }
    // Answers every written frame with this simulated arm.
    void AttachSimulator(simarm::cSimArm* arm) { m_pSim = arm; }

    // Writes fail with `error` this many times.
    void FailWrites(uint32_t times, uint32_t error)
    {
        m_failWrites = times;
        m_writeError = error;
    }
    void SetDeviceState(uint32_t state) { m_dwDeviceState = state; }
    void RefuseOpen(uint32_t error) { m_openError = error; }

    const std::vector<std::vector<uint8_t>>& Writes() const { return m_writes; }
    const std::vector<uint32_t>& ReadTimeouts() const { return m_readTimeouts; }
    uint32_t Flushes() const { return m_flushes; }
    std::size_t Pending() const { return m_incoming.size(); }
    void ClearRecords()
    {
        m_writes.clear();
        m_readTimeouts.clear();
        m_flushes = 0;
    }

    // COrxComm
    bool Open() override { return false; }
    bool Close() override;
    bool Read(std::span<uint8_t> buffer, uint32_t& count) override;
    bool Write(std::span<const uint8_t> data, uint32_t& count) override;
    void Flush() override;
    bool SetTimeout(uint32_t ms) override;

    // IOrxUsbDevice
    void SetDeviceMatch(bool, uint16_t, uint16_t) override {}
    bool OpenDevice(const std::string*) override;

private:
    simarm::cSimArm* m_pSim = nullptr;
    std::deque<uint8_t> m_incoming;
    std::deque<std::vector<uint8_t>> m_answers;
    std::vector<uint8_t> m_sent;
    bool m_bKeepOnFlush = false;
    std::vector<std::vector<uint8_t>> m_writes;
    std::vector<uint32_t> m_readTimeouts;
    uint32_t m_flushes = 0;
    uint32_t m_failWrites = 0;
    uint32_t m_writeError = 0;
    uint32_t m_openError = 0;
    bool m_bResetPending = false;
};

}  // namespace armtest
