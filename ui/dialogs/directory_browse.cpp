/*
 * Lets the operator pick a folder, with the start folder and the required sub path held in one
 * process-wide record behind a mutex. Browse opens the picker window through OpenKeltDialog,
 * copies the selection out while the window still exists, and makes it the next start folder. The
 * window asks Accepts on each selection change to decide whether OK is enabled. Since the
 * constructor clears the sub path, a caller sets its own between construction and Browse.
 */
#include "ui/dialogs/directory_browse.h"

#include <QFileSystemModel>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "ui/controls/skin_button.h"

namespace ui {

namespace {

// The initial folder and required sub path that all pickers share.
struct sShared {
    // Guards both strings; hold it for each read or write of them.
    std::mutex mutex;
    std::string initialFolder;
    std::string subPath;
};

sShared& Shared()
{
    // Created on first use, and the language makes that first use safe from several threads at
    // once.
    static sShared shared;
    return shared;
}

}  // namespace

CDirectoryBrowse::CDirectoryBrowse(const std::string& title, const std::string& initialFolder, bool keep)
    : m_strTitle(title.empty() ? "Select Directory" : title)
{
    // An empty folder leaves the shared one as it is.
    if (!initialFolder.empty()) SetInitialFolder(initialFolder, keep);
    SetRequiredSubPath({});
}

void CDirectoryBrowse::SetInitialFolder(const std::string& folder, bool keep)
{
    sShared& shared = Shared();
    std::lock_guard lock(shared.mutex);
    // With keep, the folder counts only as a first value: if "/a" is already stored, "/b" is
    // ignored.
    if (keep && !shared.initialFolder.empty()) return;
    shared.initialFolder = folder;
}

void CDirectoryBrowse::SetRequiredSubPath(const std::string& subPath)
{
    sShared& shared = Shared();
    std::lock_guard lock(shared.mutex);
    shared.subPath = subPath;
    // A sub path of "\armdata\armspecs" is stored as "/armdata/armspecs".
    std::replace(shared.subPath.begin(), shared.subPath.end(), '\\', '/');
}

std::string CDirectoryBrowse::InitialFolder()
{
    sShared& shared = Shared();
    std::lock_guard lock(shared.mutex);
    return shared.initialFolder;
}

bool CDirectoryBrowse::Accepts(const std::string& folder)
{
    std::string subPath;
    {
        sShared& shared = Shared();
        std::lock_guard lock(shared.mutex);
        // Copied out so that the lock is not held during the disk access below.
        subPath = shared.subPath;
    }
    if (subPath.empty()) return true;
    if (folder.empty()) return false;
    // With an error code, a failing lookup does not throw; it counts as not found.
    std::error_code error;
    // Plain joining, so the sub path must bring its own leading separator: "/data" and "/armspecs"
    // give "/data/armspecs".
    return std::filesystem::exists(folder + subPath, error);
}

bool CDirectoryBrowse::Browse(platform::IDesktop& desktop)
{
    std::string chosen;
    const int result = OpenKeltDialog(
        desktop, [this] { return new cFolderPickerDlg(m_strTitle); },
        [&chosen](CKeltDialog& picker, int ended) {
            // The selection has to be read here, because the picker is deleted after it ends.
            if (ended == kIdOk) chosen = static_cast<cFolderPickerDlg&>(picker).Selected();
        });
    // OK without a selection counts as no choice, and m_strPath keeps its earlier value.
    if (result != kIdOk || chosen.empty()) return false;
    m_strPath = chosen;
    SetInitialFolder(chosen, false);
    return true;
}

cFolderPickerDlg::cFolderPickerDlg(const std::string& title, QWidget* parent)
    : CKeltDialog(0, parent),
      m_pModel(new QFileSystemModel(this)),
      m_pTree(new QTreeView(this)),
      m_pOk(new CSkinButton(this)),
      m_pCancel(new CSkinButton(this))
{
    // Must be set before the dialog is shown, since the base's OnInitDialog reads it.
    m_bTopMost = true;
    setWindowTitle(QString::fromStdString(title));
    m_pModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_pModel->setRootPath("/");
    m_pTree->setModel(m_pModel);
    // Leaves only the name column visible.
    for (int column = 1; column < m_pModel->columnCount(); ++column) m_pTree->hideColumn(column);
    m_pTree->setGeometry(10, 10, 380, 300);
    m_pOk->setGeometry(30, 320, 160, 50);
    m_pCancel->setGeometry(210, 320, 160, 50);
    m_pOk->setText("OK");
    m_pCancel->setText("Cancel");
    setFixedSize(400, 380);
    connect(m_pOk, &QPushButton::clicked, this, [this] { done(kIdOk); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { done(kIdCancel); });
    // Must follow setModel, which gives the tree a new selection model.
    connect(m_pTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { SelectionChanged(); });
    const std::string initial = CDirectoryBrowse::InitialFolder();
    if (!initial.empty()) Select(initial);
    m_pOk->setEnabled(CDirectoryBrowse::Accepts(initial));
}

void cFolderPickerDlg::Select(const std::string& folder)
{
    const QModelIndex index = m_pModel->index(QString::fromStdString(folder));
    m_pTree->setCurrentIndex(index);
    m_pTree->scrollTo(index);
    // Called directly because currentChanged does not fire when the index stays the same.
    SelectionChanged();
}

std::string cFolderPickerDlg::Selected() const
{
    const QModelIndex index = m_pTree->currentIndex();
    return index.isValid() ? m_pModel->filePath(index).toStdString() : std::string();
}

void cFolderPickerDlg::SelectionChanged()
{
    const std::string folder = Selected();
    m_pOk->setEnabled(!folder.empty() && CDirectoryBrowse::Accepts(folder));
}

}  // namespace ui
