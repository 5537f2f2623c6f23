#pragma once
// CDirectoryBrowse: the folder picker. It opens on the initial folder that all
// pickers of the process share (so a later picker opens where the last one
// ended) and enables OK only when the required sub path is empty or exists below
// the selected folder. The sub path is written as callers know it, starting
// with a separator ("\armdata\armspecs"); either slash separates its parts. The picker is a top-most dialog
// of its own: it changes no other window. Browse may be called from any thread.

#include <string>

#include "ui/dialogs/kelt_dialog.h"

class QFileSystemModel;
class QTreeView;

namespace platform {
class IDesktop;
}

namespace ui {

class CSkinButton;

class CDirectoryBrowse {
public:
    CDirectoryBrowse(const std::string& title, const std::string& initialFolder, bool keep);

    static void SetInitialFolder(const std::string& folder, bool keep);
    static void SetRequiredSubPath(const std::string& subPath);
    static std::string InitialFolder();
    // Whether OK may take `folder`: no sub path is required, or it exists there.
    static bool Accepts(const std::string& folder);

    // Shows the picker; true when a folder was chosen.
    bool Browse(platform::IDesktop& desktop);
    void GetPath(std::string& path) const { path = m_strPath; }

private:
    std::string m_strTitle;
    std::string m_strPath;
};

// The picker's window (user-interface thread).
class cFolderPickerDlg : public CKeltDialog {
public:
    explicit cFolderPickerDlg(const std::string& title, QWidget* parent = nullptr);

    // Selects a folder as the operator would.
    void Select(const std::string& folder);
    std::string Selected() const;
    CSkinButton* OkButton() const { return m_pOk; }

private:
    void SelectionChanged();

    QFileSystemModel* m_pModel;
    QTreeView* m_pTree;
    CSkinButton* m_pOk;
    CSkinButton* m_pCancel;
};

}  // namespace ui
