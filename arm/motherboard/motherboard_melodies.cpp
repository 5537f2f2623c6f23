// The arm's melody operations, carried out by the melodies part.
#include "arm/motherboard/motherboard.h"

// Forwards the melody calls unchanged to m_melodies, which builds and sends the requests and whose
// results are returned as they are. That part was constructed with the request channel, the
// last-error object and the board table, so it shares them with the other operations.
void COrxMotherboard::SetMelodyFilePath(std::string path)
{
    m_melodies.SetFilePath(std::move(path));
}

bool COrxMotherboard::CreateMelodiesRequest(std::vector<uint8_t>& request)
{
    return m_melodies.CreateMelodiesRequest(request);
}

bool COrxMotherboard::SendMelodies()
{
    return m_melodies.SendMelodies();
}

bool COrxMotherboard::PlayStoredMelody(uint8_t index, uint8_t volume, bool flag)
{
    return m_melodies.PlayStoredMelody(index, volume, flag);
}

bool COrxMotherboard::PlayCustomMelody(uint8_t count, std::span<const uint32_t> notes, uint8_t volume,
                                       bool flag)
{
    return m_melodies.PlayCustomMelody(count, notes, volume, flag);
}

bool COrxMotherboard::IsPlayMelodySupported()
{
    return m_melodies.IsPlayMelodySupported();
}
