#pragma once
// cReferenceHolder: the arm's list of references and its queue of reference
// events. Filled from the arm's specs (the reference-holder text), from the
// temporary references file and by adding reference files; the mover's reference
// operations change it, its per-reading check queues lock and unlock events, and
// the main thread pops them for the clients.
//
// One lock guards the list, the queue and the status text: every operation holds
// it, since the solving thread checks readings while the request thread changes
// the list. Pointers handed out (GetReferenceAt, GetReferenceByIndex) stay valid
// until that reference is deleted; only the request thread deletes references.
// References are told apart by their GUID text when added, by their 64-bit id when
// looked up or deleted, and by their list position when a leapfrog is selected.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "references/components/reference.h"
#include "references/reference_holder_access.h"
#include "references/reference_request.h"

class cReferenceCheckHost;

class cReferenceHolder final : public IReferenceHolder {
public:
    // `tempRefsFile`: the temporary references file ("KELT_TEMP_REFS.txt").
    explicit cReferenceHolder(std::filesystem::path tempRefsFile);
    ~cReferenceHolder() override;
    cReferenceHolder(const cReferenceHolder&) = delete;
    cReferenceHolder& operator=(const cReferenceHolder&) = delete;

    // ---- Reference-holder text (references/files/holder_text.cpp) ----------------
    // Adds every reference block of the ANSI text; a block whose GUID text is held
    // already is dropped. Stops with a block's code when it does not load.
    ResultCode Init(const char* text, std::size_t length);
    // Appends the text of every held reference; stops with a reference's code.
    ResultCode ExportVarsBlock(std::string& out, std::string_view prefix);
    // The same in the ANSI code page; 0x25145E01 for no output.
    ResultCode ExportVarsBlock(std::string* ansiOut) override;

    // ---- The list ------------------------------------------------------------------
    // Appends the reference (the holder owns it); 0x25145E1C when one with the same
    // GUID text is held (the reference is then destroyed).
    ResultCode AddRef(std::unique_ptr<cReference> reference);
    // Removes and destroys the first reference with this id; 0x25145E03 when none.
    ResultCode DelRef(uint64_t id);
    ResultCode GetReferenceAt(uint64_t id, cReference** out);
    ResultCode GetReferenceByIndex(int index, cReference** out);
    std::size_t GetCount() const;
    // Runs `change` on the first reference with this id under the holder's lock;
    // 0x25145E03 when none, else the change's code.
    ResultCode ChangeReference(uint64_t id, const std::function<ResultCode(cReference&)>& change);
    // Marks the leapfrog at `position` (-1: the last reference) active and every
    // other one inactive; a position that is no leapfrog's leaves none active.
    // 0x25145E03 for a position beyond the number of held references.
    ResultCode SelectLeap(int position);
    // Keeps every reference but the one at `position` out of the check.
    void CheckOnly(uint64_t position);
    // Takes every reference into the check again.
    void CheckAll();

    // ---- The temporary references file (references/holder/temp_storage.cpp) -------
    // Appends the reference's text and a separator line to the file, replacing it
    // whole, then holds the reference. A reference whose GUID text is held already
    // is neither written again nor held twice. 0x25145E1B when the file cannot be
    // written; the list and the file are then unchanged.
    ResultCode AddRefToTempStorage(std::unique_ptr<cReference> reference);
    // Removes (and destroys) the held reference with this reference's id and
    // rewrites the file.
    ResultCode DeleteRefFromTempStorage(const cReference& reference);
    // Renames the held reference with this reference's id and sets its macros from
    // the record, then rewrites the file. A macro that names no program of the
    // macros folder is refused (0x25145E42): nothing changes.
    ResultCode ModRefInTempStorage(const cReference& reference, const sReferenceRequest& record);
    // Writes every held temporary reference, in list order, as the whole file.
    ResultCode RewriteTempStorage();
    ResultCode DeleteTempStorage();
    // Adds the leapfrogs of the file, each taking part in the check; one that is
    // held already is skipped. Stops with the code of a block that does not load.
    // 0 when there is no file.
    ResultCode LoadTempStorage();

    // ---- Events and the per-reading check (references/holder/lock_check.cpp) ------
    ResultCode PopReferenceEvent(sReferenceEvent& event, bool remove) override;
    bool HasReferenceEvents() const override;
    std::string GetCurrentReferenceName() const override;
    // Checks one reading (probe frame first, arm frame second, both changed in
    // place) against every enabled reference that is not kept out; always 0.
    ResultCode CheckReferences(cReferenceCheckHost& host, sGeoFrame& first, sGeoFrame& second);

    const std::filesystem::path& TempRefsFile() const { return m_TempRefsFile; }

private:
    cReference* FindById(uint64_t id) const;
    bool HoldsGuid(const std::string& guid) const;
    ResultCode WriteTempStorage(const std::string& ansiText);
    void QueueEvent(const cReference& reference, int result);
    void ShowLockChange(cReferenceCheckHost& host, const cReference& reference, int result);

    mutable std::recursive_mutex m_cs;
    std::vector<std::unique_ptr<cReference>> m_References;
    std::deque<sReferenceEvent> m_Events;
    std::string m_strStatusText;
    uint32_t m_dwUnlockTick = 0;  // 0: no unlock pending
    std::filesystem::path m_TempRefsFile;
};
