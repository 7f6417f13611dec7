/*
 * Sets up the letter box base as a folder window: a fixed layout goes to the base constructor, and
 * two folder commands are added to the base's list.
 */
#include "store/win/folderbox.h"

#include <QMdiArea>

namespace tarnel {
namespace {

TLetterBox::Layout FolderLayout() {
    TLetterBox::Layout l;
    l.preview = true;
    l.selectNew = true;
    l.icon = "MAILFOLDER";
    return l;
}

}  // namespace

TFolderBox::TFolderBox() : TLetterBox(FolderLayout(), "", "") {}

TFolderBox::TFolderBox(const std::string& name, const std::string& fileName)
    : TLetterBox(FolderLayout(), name, fileName) {}

TCommandList TFolderBox::CommandList() const {
    // Starts from the base's list, so the commands of every letter box stay in it.
    TCommandList list = TLetterBox::CommandList();
    list.push_back({uint16_t(Cmd::DeleteFolder), 1});
    list.push_back({uint16_t(Cmd::RenameFolder), 1});
    return list;
}

TFolderBox* TFolderBox::Find(QMdiArea* area, const std::string& name) {
    if (!area) return nullptr;
    // The cast skips windows of other kinds, even one with the same title.
    for (QMdiSubWindow* w : area->subWindowList())
        if (auto* f = dynamic_cast<TFolderBox*>(w); f && f->Title() == name) return f;
    return nullptr;
}

}  // namespace tarnel
