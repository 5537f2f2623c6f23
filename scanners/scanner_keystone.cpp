/*
 * Copies a keystone block into the client records, leaving their reserved and caller bytes as they
 * were.
 */
#include "scanners/scanner_keystone.h"

#include <algorithm>
#include <iterator>

void sKeyStoneBlock::CopyTo(sKeltKeyStone& keyStone) const
{
    // Corners alternates X and Z, so index 7 is Z3 and index 5 is Z2.
    keyStone.first = Corners[0];
    keyStone.second = Corners[2];
    keyStone.third = Corners[7];
    keyStone.fourth = Corners[5];
}

void sKeyStoneBlock::CopyTo(sKeltKeyStoneV2& keyStone) const
{
    keyStone.Valid = Valid ? 1 : 0;
    keyStone.KeyStoneMode = KeyStoneMode;
    std::copy(std::begin(Corners), std::end(Corners), keyStone.Corners);
    std::copy(std::begin(CornerIndices), std::end(CornerIndices), keyStone.CornerIndices);
}
