#pragma once
// The scanner of a mover, held for a settings request: while the handle lives it
// holds the mover's record lock and then the scanner's own lock (the mover's lock
// order), so the scanner is neither freed by a probe change nor driven by the
// scanner loop during the request's calls. An empty handle holds nothing.

#include <mutex>
#include <utility>

class ISettingsScanner;

class cHeldSettingsScanner {
public:
    cHeldSettingsScanner() = default;
    cHeldSettingsScanner(std::unique_lock<std::recursive_timed_mutex> recordLock,
                         std::unique_lock<std::recursive_mutex> scannerLock, ISettingsScanner* scanner)
        : m_RecordLock(std::move(recordLock)), m_ScannerLock(std::move(scannerLock)), m_pScanner(scanner)
    {
    }

    ISettingsScanner* get() const { return m_pScanner; }
    ISettingsScanner* operator->() const { return m_pScanner; }
    ISettingsScanner& operator*() const { return *m_pScanner; }
    explicit operator bool() const { return m_pScanner != nullptr; }

private:
    // Released in the reverse order: the scanner's lock first, then the record lock.
    std::unique_lock<std::recursive_timed_mutex> m_RecordLock;
    std::unique_lock<std::recursive_mutex> m_ScannerLock;
    ISettingsScanner* m_pScanner = nullptr;
};
