#pragma once
// COrxComm: the byte transport under the arm motherboard protocol. The motherboard
// holds one transport, writes each request with Write, reads each answer with Read
// and turns the transport's last error code into text with GetErrorText.
//
// Conventions: an operation that fails returns false and leaves the reason in the
// last error code (a system result code, a Windows socket error number for TCP, or
// a USB driver status); no transport raises. Transfers on a transport that is not
// open fail at once. A transport has no lock: the motherboard calls it only under
// its command lock, so one thread at a time uses it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Connection types of the arm link.
enum eCommType : int32_t {
    ORX_COMM_NONE = 0,
    ORX_COMM_USB_CYPRESS = 1,
    ORX_COMM_USB_JUNGO = 2,
    ORX_COMM_WIFI_TCP = 3,
    ORX_COMM_WIRED_TCP = 4,
};

// Device states reported by GetDeviceState.
inline constexpr uint32_t ORX_DEVICE_PRESENT = 0;
inline constexpr uint32_t ORX_DEVICE_GONE = 4;

class COrxComm {
public:
    COrxComm() = default;
    virtual ~COrxComm() = default;
    COrxComm(const COrxComm&) = delete;
    COrxComm& operator=(const COrxComm&) = delete;

    virtual uint32_t SetOption(uint32_t /*value*/) { return 0; }
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    // True only when exactly buffer.size() bytes were delivered; `count` tells how
    // many were (they stay in the buffer either way).
    virtual bool Read(std::span<uint8_t> buffer, uint32_t& count) = 0;
    virtual bool Write(std::span<const uint8_t> data, uint32_t& count) = 0;
    virtual void Idle() {}
    // Stores the count unless it is 0; no transport reads it.
    virtual void SetRetryCount(int32_t count);
    virtual bool IsWireless() const { return m_bWireless; }
    virtual void SetWireless(bool wireless) { m_bWireless = wireless; }
    // Discards what the device still has to send.
    virtual void Flush() {}
    virtual uint32_t GetDeviceState() { return m_dwDeviceState; }
    virtual bool Reset() { return true; }
    virtual void Notify(uint32_t /*value*/) {}
    virtual bool IsReady() { return true; }
    // Stores and applies a transfer time-out; the base has nothing to apply.
    virtual bool SetTimeout(uint32_t /*ms*/) { return false; }
    virtual uint32_t GetTimeout() const { return m_dwTimeout; }
    virtual void SetSpeed(uint32_t speed) { m_dwSpeed = speed; }
    // The system's text of `code`; 0 gives "No error".
    virtual std::string GetErrorText(uint32_t code) const;
    virtual bool SetMaxReadSize(uint32_t bytes);
    virtual bool SetMaxWriteSize(uint32_t bytes);
    virtual uint32_t GetMaxReadSize() const { return m_dwMaxReadSize; }
    virtual uint32_t GetMaxWriteSize() const { return m_dwMaxWriteSize; }

    bool IsOpen() const { return m_bOpen; }
    uint32_t GetLastErrorCode() const { return m_dwLastErrorCode; }
    int32_t GetRetryCount() const { return m_iRetryCount; }
    uint32_t GetSpeed() const { return m_dwSpeed; }
    // Replaces the time-out member without applying it to the device: the
    // motherboard's per-command time-outs work this way.
    void ReplaceTimeout(uint32_t ms) { m_dwTimeout = ms; }

protected:
    // Stores `code` as the last error; true only when it is 0.
    bool SetErrorCode(uint32_t code);

    uint32_t m_dwTimeout = 20;
    bool m_bOpen = false;
    int32_t m_iRetryCount = 1;
    uint32_t m_dwDeviceState = ORX_DEVICE_PRESENT;
    bool m_bWireless = false;
    uint32_t m_dwSpeed = 115200;
    uint32_t m_dwLastErrorCode = 0;
    std::string m_sFirmwarePath;
    uint32_t m_dwMaxReadSize = 0;
    uint32_t m_dwMaxWriteSize = 0;
};
