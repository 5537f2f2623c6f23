/*
 * Zeroes the counters of a scanner's reception and combination and turns them into the log texts.
 * The counters are public and raised elsewhere; here they are only reset and printed.
 */
#include "scanners/scanner_statistics.h"

#include "platform/format.h"

void cReceptionStatistics::Reset()
{
    LastScanLineNbPoints = 0;
    NbReceivedPoints = 0;
    NbReceivedScanLines = 0;
    NbUnreceivedScanLines = 0;
    NbEmptyScanLines = 0;
    m_Reception.Reset();
    m_Pass.Reset();
    // The pass starts here, so the duration and the frequency in Text count from the last Reset.
    m_Pass.Start();
}

std::string cReceptionStatistics::Text()
{
    m_Pass.Stop();
    const double seconds = m_Pass.GetElapsedSeconds(false);
    // A pass of zero length gives 0 instead of a division by zero. With 500 scan lines received in
    // 4 s the frequency is 125.0 Hz.
    const double frequency = seconds > 0 ? NbReceivedScanLines / seconds : 0.0;
    return platform::Format(
        "Reception statistics: NbReceivedScanLines=%lu, NbReceivedPoints=%lu, LastScanLineNbPoints=%lu, "
        "NbEmptyScanLines=%lu, NbUnreceivedScanLines=%lu, PassDuration=%.1fs, RealFrequency=%.1lfHz, "
        "ReceptionFunction=%.3lfms<%.3lfms<%.3lfms",
        NbReceivedScanLines, NbReceivedPoints, LastScanLineNbPoints, NbEmptyScanLines, NbUnreceivedScanLines,
        seconds, frequency, m_Reception.GetMinPeriod(), m_Reception.GetMean(), m_Reception.GetMaxPeriod());
}

void cCombinationStatistics::Reset()
{
    LastScanLineNbPoints = 0;
    NbPoints = 0;
    OverallNbScanLines = 0;
    NbEmptyScanLines = 0;
    NbNonEmptyScanLines = 0;
    NbDroppedScanLines = 0;
    NbDroppedMoverFrames = 0;
    m_Combination.Reset();
}

std::string cCombinationStatistics::Text()
{
    return platform::Format(
        "Combination statistics: OverallNbScanLines=%lu, NbDroppedScanLines=%lu, "
        "CombinationFunction=%.3lfms<%.3lfms<%.3lfms",
        OverallNbScanLines, NbDroppedScanLines, m_Combination.GetMinPeriod(), m_Combination.GetMean(),
        m_Combination.GetMaxPeriod());
}
