/*
 * Plays the USB side of the arm's board: control transfers load its RAM and hold or release its
 * CPU, and bulk transfers carry frames to a simulated arm and its answers back. What RAM holds
 * when the CPU is released decides whether the loader or the firmware runs. Unless the config says
 * that no firmware is needed, bulk data flows only once firmware runs. A host therefore writes
 * RAM, releases the CPU, selects setting 1 and then uses the bulk endpoints. One mutex guards the
 * changing state and stays locked while the arm works on a frame.
 */
#include "sim/usb/sim_usb_arm.h"

#include <algorithm>

#include "sim/arm/sim_wire.h"

namespace simusb {

namespace {

// Limits for the length at the start of a frame, which counts its own two bytes: with 4, two more
// bytes follow, while 3 or 4097 is not a frame.
constexpr std::size_t kMinFrame = 4;
constexpr std::size_t kMaxFrame = 4096;

}  // namespace

// needsFirmware stays true and loaderImage stays empty here. With an empty image no start counts
// as the loader, so a test of the two-stage load must fill it in.
sSimUsbArmConfig SimUsbArmConfigFor(uint16_t vendorId, uint16_t productId)
{
    sSimUsbArmConfig config;
    config.vendorId = vendorId;
    config.productId = productId;
    if (productId == 0x93) {
        config.writeEndpoint = 0x02;
        config.readEndpoint = 0x82;
        config.cpuControlRegister = 0x7F92;
    }
    return config;
}

cSimUsbArm::cSimUsbArm(sSimUsbArmConfig config, simarm::cSimArm& arm)
    : cSimUsbDevice(config.vendorId, config.productId), m_config(std::move(config)), m_arm(arm)
{
}

std::vector<sSimControlTransfer> cSimUsbArm::ControlTransfers()
{
    std::lock_guard lock(m_mutex);
    return m_controls;
}

void cSimUsbArm::ClearControlTransfers()
{
    std::lock_guard lock(m_mutex);
    m_controls.clear();
}

bool cSimUsbArm::FirmwareRunning()
{
    std::lock_guard lock(m_mutex);
    return m_bFirmwareRunning;
}

bool cSimUsbArm::LoaderRunning()
{
    std::lock_guard lock(m_mutex);
    return m_bLoaderRunning;
}

std::vector<uint8_t> cSimUsbArm::Ram(uint16_t address, std::size_t size)
{
    std::lock_guard lock(m_mutex);
    // Cuts the range at the end of RAM: 0x100 bytes from 0xFFF0 give 16. A 16-bit address is
    // always below the RAM size, so the subtraction cannot wrap.
    size = std::min(size, m_ram.size() - address);
    return std::vector<uint8_t>(m_ram.begin() + address, m_ram.begin() + address + static_cast<long>(size));
}

std::vector<uint8_t> cSimUsbArm::ClearedHalts()
{
    std::lock_guard lock(m_mutex);
    return m_clearedHalts;
}

void cSimUsbArm::FailBulk(uint8_t endpoint, UsbStatus status, uint32_t times)
{
    std::lock_guard lock(m_mutex);
    m_bulkFailures.push_back({endpoint, status, times});
}

uint32_t cSimUsbArm::BulkTransfers()
{
    std::lock_guard lock(m_mutex);
    return m_bulkTransfers;
}

void cSimUsbArm::SendToHost(std::span<const uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    m_toHost.insert(m_toHost.end(), bytes.begin(), bytes.end());
}

std::size_t cSimUsbArm::PendingInBytes()
{
    std::lock_guard lock(m_mutex);
    return m_toHost.size();
}

// Resets just what a power cycle would. The recorded transfers, cleared halts, planned failures
// and the bulk counter carry on across plug-ins.
void cSimUsbArm::OnPlugged()
{
    std::lock_guard lock(m_mutex);
    std::fill(m_ram.begin(), m_ram.end(), 0);
    m_bRamWritten = false;
    m_bCpuHeld = true;
    m_bFirmwareRunning = false;
    m_bLoaderRunning = false;
    m_alternateSetting = 0;
    m_fromHost.clear();
    m_toHost.clear();
}

uint32_t cSimUsbArm::EndpointCount(uint8_t interfaceNumber)
{
    std::lock_guard lock(m_mutex);
    return interfaceNumber == 0 && m_alternateSetting == 1 ? 2 : 0;
}

bool cSimUsbArm::HasEndpoint(uint8_t address)
{
    std::lock_guard lock(m_mutex);
    return HasEndpointLocked(address);
}

UsbStatus cSimUsbArm::SetAlternateSetting(uint8_t interfaceNumber, uint8_t alternateSetting)
{
    std::lock_guard lock(m_mutex);
    if (interfaceNumber != 0 || alternateSetting > 1) return UsbStatus::NotFound;
    m_alternateSetting = alternateSetting;
    return UsbStatus::Ok;
}

UsbTransfer cSimUsbArm::ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                        std::span<uint8_t> data, uint32_t)
{
    std::lock_guard lock(m_mutex);
    // Recorded before any check, so that refused requests show up in the list too.
    m_controls.push_back(
        {requestType, request, value, index, std::vector<uint8_t>(data.begin(), data.end())});
    if (requestType != platform::usb::kUsbVendorToDevice || index != 0) return {UsbStatus::Stall, 0};
    // A write to the CPU control register ends here: it neither lands in m_ram nor sets
    // m_bRamWritten, so releasing an unloaded board does not start firmware. Releasing a CPU that
    // already runs changes nothing.
    if (request == kSimLoadRam && value == m_config.cpuControlRegister && data.size() == 1) {
        if (data[0] == 1) {
            m_bCpuHeld = true;
            m_bFirmwareRunning = m_bLoaderRunning = false;
        } else if (data[0] == 0 && m_bCpuHeld) {
            RunCpu();
        }
        return {UsbStatus::Ok, 1};
    }
    const bool external = request == kSimLoadExternalRam;
    if (request != kSimLoadRam && !external) return {UsbStatus::Stall, 0};
    if (external && !m_bLoaderRunning) return {UsbStatus::Stall, 0};
    // The sum is wider than 16 bits and does not wrap: one byte at 0xFFFF fits, two are refused
    // and nothing is written.
    if (value + data.size() > m_ram.size()) return {UsbStatus::Stall, 0};
    std::copy(data.begin(), data.end(), m_ram.begin() + value);
    m_bRamWritten = true;
    return {UsbStatus::Ok, data.size()};
}

// Decides by RAM content what has started; the caller holds m_mutex. Holding the CPU keeps RAM, so
// a host can run the loader, hold the CPU, write other code over it and release again to get
// firmware.
void cSimUsbArm::RunCpu()
{
    m_bCpuHeld = false;
    const std::vector<uint8_t>& loader = m_config.loaderImage;
    // Comparing an empty image would succeed, and every start would then pass for the loader.
    m_bLoaderRunning = !loader.empty() && std::equal(loader.begin(), loader.end(), m_ram.begin());
    m_bFirmwareRunning = !m_bLoaderRunning && m_bRamWritten;
}

UsbTransfer cSimUsbArm::BulkTransfer(uint8_t endpoint, std::span<uint8_t> data, uint32_t)
{
    std::lock_guard lock(m_mutex);
    // Counts refused and failed transfers as well.
    ++m_bulkTransfers;
    const bool out = endpoint == m_config.writeEndpoint;
    if (m_alternateSetting != 1 || (!out && endpoint != m_config.readEndpoint))
        return {UsbStatus::NotFound, 0};
    // The oldest entry for the endpoint is used up first. This comes before the firmware check, so
    // a planned failure is also spent while no firmware runs.
    for (auto it = m_bulkFailures.begin(); it != m_bulkFailures.end(); ++it) {
        if (it->endpoint != endpoint) continue;
        const UsbStatus status = it->status;
        if (--it->times == 0) m_bulkFailures.erase(it);
        return {status, 0};
    }
    if (!BulkReady()) return {UsbStatus::Timeout, 0};
    if (out) {
        m_fromHost.insert(m_fromHost.end(), data.begin(), data.end());
        TakeFrames();
        return {UsbStatus::Ok, data.size()};
    }
    // Reports the timeout at once instead of waiting, whatever limit the host gave.
    if (m_toHost.empty()) return {UsbStatus::Timeout, 0};
    // A read takes what fits and leaves the rest: with 100 bytes waiting and room for 64, the
    // first read gets 64 and the next 36.
    const std::size_t count = std::min(data.size(), m_toHost.size());
    std::copy_n(m_toHost.begin(), count, data.begin());
    m_toHost.erase(m_toHost.begin(), m_toHost.begin() + static_cast<long>(count));
    return {UsbStatus::Ok, count};
}

// Bulk writes need not match frames, as one may bring part of a frame or several. The caller holds
// m_mutex.
void cSimUsbArm::TakeFrames()
{
    while (m_fromHost.size() >= 2) {
        const std::size_t length = simarm::Le16(m_fromHost, 0);
        if (length < kMinFrame || length > kMaxFrame) {
            // Not a frame: the arm's receiver drops what arrived and starts again.
            m_fromHost.clear();
            return;
        }
        // An incomplete frame stays queued: with a length of 10 and 6 bytes here, the next write
        // must bring the other 4.
        if (m_fromHost.size() < length) return;
        const std::vector<uint8_t> frame(m_fromHost.begin(), m_fromHost.begin() + static_cast<long>(length));
        m_fromHost.erase(m_fromHost.begin(), m_fromHost.begin() + static_cast<long>(length));
        // Answers go out as the arm produces them; pauses between them do not
        // matter to a host that polls the endpoint.
        for (const simarm::sSimChunk& chunk : m_arm.HandleFrame(frame).chunks)
            m_toHost.insert(m_toHost.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
}

UsbStatus cSimUsbArm::ClearHalt(uint8_t endpoint)
{
    std::lock_guard lock(m_mutex);
    // Calls the Locked form because m_mutex is already held and cannot be locked twice by one
    // thread.
    if (!HasEndpointLocked(endpoint)) return UsbStatus::NotFound;
    m_clearedHalts.push_back(endpoint);
    return UsbStatus::Ok;
}

}  // namespace simusb
