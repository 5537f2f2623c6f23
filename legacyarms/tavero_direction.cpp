/*
 * Turns successive positions into a sign, +1 or -1, by comparing a smoothed direction with the
 * third row of the orientation. A short move returns the stored sign.
 */
#include "legacyarms/tavero_direction.h"

#include <cmath>

int cMovementDirection::Update(const std::array<double, 9>& orientation,
                               const std::array<double, 3>& position)
{
    std::array<double, 3> move{};
    for (int i = 0; i < 3; ++i) move[i] = m_Last[i] - position[i];
    // m_Last stays put on a short move, so slow steps add up: two of 0.2 in line count as one of
    // 0.4.
    if (std::sqrt(move[0] * move[0] + move[1] * move[1] + move[2] * move[2]) <= 0.25) return m_nSign;
    m_Last = position;
    double norm = 0;
    for (int i = 0; i < 3; ++i) {
        m_Direction[i] = (2 * m_Direction[i] + move[i]) / 3;
        norm += m_Direction[i] * m_Direction[i];
    }
    norm = std::sqrt(norm);
    // A move of (0, 0, -2) cancels the direction (0, 0, 1); the zero vector is then left undivided
    // and its dot product 0 gives +1.
    if (norm > 0)
        for (double& value : m_Direction) value /= norm;
    const double dot =
        m_Direction[0] * orientation[6] + m_Direction[1] * orientation[7] + m_Direction[2] * orientation[8];
    m_nSign = dot >= 0 ? 1 : -1;
    return m_nSign;
}
