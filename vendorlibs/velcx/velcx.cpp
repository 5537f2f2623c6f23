/*
 * Turns the calls of the object's users into named requests to the arm device and copies the
 * answers into public members. Nearly all operations pass through Call, which refuses them until
 * OpenEasy has succeeded, then lets the device accept or reject the request by name. Data is
 * fetched from the device after that acceptance, so a rejected call leaves the earlier values in
 * place. A process-wide device, guarded by its own lock, serves objects built without one.
 */
#include "vendorlibs/velcx/velcx.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_deviceLock;
std::shared_ptr<ITaveroArmDevice> g_pDevice;

}  // namespace

void SetTaveroArmDevice(std::shared_ptr<ITaveroArmDevice> device)
{
    std::lock_guard lock(g_deviceLock);
    g_pDevice = std::move(device);
}

std::shared_ptr<ITaveroArmDevice> GetTaveroArmDevice()
{
    std::lock_guard lock(g_deviceLock);
    // The copy is made under the lock and shares ownership, so the caller's device stays alive
    // when another one is set later.
    return g_pDevice;
}

// The device is picked once, at construction; a later SetTaveroArmDevice does not reach objects
// that already exist.
CVelcx::CVelcx() : CVelcx(GetTaveroArmDevice()) {}

CVelcx::CVelcx(std::shared_ptr<ITaveroArmDevice> device) : m_pDevice(std::move(device)) {}

// Success leaves m_dwLastError untouched, so an older code can still stand there; OpenEasy is what
// sets it back to 0.
bool CVelcx::Call(std::string_view name)
{
    if (!m_bOpen) {
        m_dwLastError = kVelcxNotOpen;
        return false;
    }
    uint32_t code = 0;
    // m_pDevice needs no null check here: m_bOpen becomes true only after OpenEasy has checked the
    // pointer, and the pointer is not replaced after construction.
    if (!m_pDevice->Accept(name, code)) {
        m_dwLastError = code;
        return false;
    }
    return true;
}

// Shared by GetSystemReport and SoundAndEnableToggleRecord, so both refresh the same set of
// members. Generation, run code and one-wire data come from other calls and stay as they are.
void CVelcx::TakeReport(const sTaveroArmReport& report)
{
    m_Axes = report.Axes;
    m_btFlags = report.btFlags;
    m_btStatus2 = report.btStatus2;
    m_nProbeNumber = report.nProbeNumber;
    m_dwButtons = report.Buttons;
    m_nTemperatures = report.Temperatures;
    m_btStatus = report.btStatus;
    m_nBattery = report.nBattery;
}

bool CVelcx::OpenEasy(int commType, int /*option*/)
{
    // A session left open by an earlier attempt is closed first.
    m_bOpen = false;
    if (m_pDevice == nullptr) {
        m_dwLastError = kVelcxNoArm;
        return false;
    }
    uint32_t code = 0;
    if (!m_pDevice->Accept("OpenEasy", code)) {
        m_dwLastError = code;
        return false;
    }
    // Set after the device has accepted, so a failed attempt leaves the object closed and Call
    // keeps refusing.
    m_bOpen = true;
    m_nCommType = commType;
    m_dwLastError = 0;
    m_btGeneration = m_pDevice->Identity().btGeneration;
    return true;
}

bool CVelcx::SetupArmType()
{
    return Call("SetupArmType");
}

bool CVelcx::ConfigureCounter(int axis, int, int, int resolution, double afas, double asnb1, double)
{
    // Valid axes are 0 to 7, one per m_Counters entry. The check precedes Call, so a bad axis
    // never reaches the arm.
    if (axis < 0 || axis >= static_cast<int>(m_Counters.size())) {
        m_dwLastError = kVelcxBadArgument;
        return false;
    }
    if (!Call("ConfigureCounter")) return false;
    // The casts cut fractions toward zero: an afas of 2.9 is kept as 2.
    m_Counters[static_cast<std::size_t>(axis)] = {resolution, static_cast<int>(afas),
                                                  static_cast<int>(asnb1)};
    return true;
}

bool CVelcx::SetToTavero2(bool oneWire)
{
    if (!Call("SetToTavero2")) return false;
    m_bOneWire = oneWire;
    return true;
}

bool CVelcx::InitializeController(int)
{
    return Call("InitializeController");
}

bool CVelcx::HasResetBeenDone()
{
    // The order matters: Call proves that the session is open, and with it that m_pDevice may be
    // dereferenced.
    return Call("HasResetBeenDone") && m_pDevice->ResetDone();
}

bool CVelcx::InitCountersReset()
{
    return Call("InitCountersReset");
}

bool CVelcx::AllClear(int)
{
    if (!Call("AllClear")) return false;
    m_btFlags = 0;
    return true;
}

bool CVelcx::GetStatusReport(int)
{
    if (!Call("GetStatusReport")) return false;
    m_dwRunCode = m_pDevice->Identity().dwRunCode;
    return true;
}

bool CVelcx::GetSerialNumber(std::string& serial)
{
    if (!Call("GetSerialNumber")) return false;
    serial = m_pDevice->Identity().strSerialNumber;
    // An empty serial number counts as failure, though the caller's string has been overwritten by
    // then.
    return !serial.empty();
}

bool CVelcx::SetSpeakerVolume(uint32_t volume)
{
    if (!Call("SetSpeakerVolume")) return false;
    m_dwVolume = volume;
    return true;
}

bool CVelcx::GetLastCalDateFromArm(int, std::string& date)
{
    if (!Call("GetLastCalDateFromArm")) return false;
    date = m_pDevice->Identity().strLastCalDate;
    return true;
}

bool CVelcx::CloseConnection()
{
    // Returns whether there was a session to close, so a second call in a row gives false. The
    // device itself is not called.
    const bool wasOpen = m_bOpen;
    m_bOpen = false;
    return wasOpen;
}

bool CVelcx::GetSystemReport(int, int)
{
    if (!Call("GetSystemReport")) return false;
    TakeReport(m_pDevice->NextReport());
    return true;
}

bool CVelcx::RequestSystemReport(int, int)
{
    return Call("RequestSystemReport");
}

bool CVelcx::EnableSpecialRecordMode(int, int)
{
    return Call("EnableSpecialRecordMode");
}

int CVelcx::SoundAndEnableToggleRecord(int, int, int)
{
    if (!Call("SoundAndEnableToggleRecord")) return 0;
    TakeReport(m_pDevice->NextReport());
    return 1;
}

bool CVelcx::UpdateProbeID()
{
    return Call("UpdateProbeID");
}

bool CVelcx::GetOneWireProbeID()
{
    if (!Call("GetOneWireProbeID")) return false;
    // Read into a local first, so that a probe that does not answer leaves the previous id in
    // m_btOneWireId.
    std::array<uint8_t, 8> id{};
    if (!m_pDevice->OneWireId(id)) return false;
    m_btOneWireId = id;
    return true;
}

bool CVelcx::ReadOneWireProbeData(uint32_t page)
{
    if (page > 15) {
        m_dwLastError = kVelcxBadArgument;
        return false;
    }
    if (!Call("ReadOneWireProbeData")) return false;
    m_btOneWirePage = m_pDevice->OneWirePage(page);
    return true;
}

bool CVelcx::SpeakerSound(uint32_t frequency, uint32_t duration)
{
    if (!Call("SpeakerSound")) return false;
    m_pDevice->Sound(frequency, duration);
    return true;
}

bool CVelcx::SetOutput(uint32_t value, uint32_t channel)
{
    if (!Call("SetOutput")) return false;
    m_pDevice->Output(value, channel);
    return true;
}

bool CVelcx::GetArmspecsFromArm(int area, std::byte* buffer, uint32_t& length, const Progress& progress,
                                bool& compressed)
{
    if (area != kArmspecsArea) {
        m_dwLastError = kVelcxBadArgument;
        return false;
    }
    if (!Call("GetArmspecsFromArm")) return false;
    const std::vector<std::byte> bytes = m_pDevice->Armspecs();
    compressed = m_pDevice->ArmspecsCompressed();
    // Length query: `length` is purely an output here, and progress is not called.
    if (buffer == nullptr) {
        length = static_cast<uint32_t>(bytes.size());
        return true;
    }
    // Never more than the caller's buffer holds.
    const uint32_t count = std::min<uint32_t>(length, static_cast<uint32_t>(bytes.size()));
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (count > 0) std::memcpy(buffer, bytes.data(), count);
    length = count;
    if (progress) progress(count, count);
    return true;
}

bool CVelcx::SaveArmspecsToArm(int area, const std::byte* buffer, uint32_t length, const Progress& progress)
{
    if (area != kArmspecsArea) {
        m_dwLastError = kVelcxBadArgument;
        return false;
    }
    if (!Call("SaveArmspecsToArm")) return false;
    std::vector<std::byte> bytes;
    // With a null buffer the vector stays empty, and storing it empties the area whatever `length`
    // says.
    if (buffer != nullptr) bytes.assign(buffer, buffer + length);
    m_pDevice->StoreArmspecs(std::move(bytes));
    if (progress) progress(length, length);
    return true;
}

bool CVelcx::SaveNumFilesToArm(int area, uint32_t)
{
    // A wrong area ends the expression before the arm is asked.
    return area == kArmspecsArea && Call("SaveNumFilesToArm");
}

bool CVelcx::SaveLastCalDateToArmOrx(int area, std::string_view)
{
    return area == kArmspecsArea && Call("SaveLastCalDateToArmOrx");
}

bool CVelcx::ArmspecsAvailable()
{
    return Call("ArmspecsAvailable") && !m_pDevice->Armspecs().empty();
}

bool CVelcx::SaveModelToArm(int)
{
    return Call("SaveModelToArm");
}
