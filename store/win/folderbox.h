// A folder window: the letters of one user folder, titled with the folder's name (the caption
// carries no count). New letters are selected. Delete Folder and Rename Folder are enabled while
// a folder window is active.
#pragma once

#include "store/win/letterbox.h"

class QMdiArea;

namespace tarnel {

class TFolderBox final : public TLetterBox {
    Q_OBJECT
  public:
    TFolderBox();
    TFolderBox(const std::string& name, const std::string& fileName);

    WindowKind Kind() const override { return WindowKind::Folder; }
    TCommandList CommandList() const override;
    std::string StreamableName() const override { return "TFolderBox"; }

    // The folder window titled exactly `name` in `area`, or null.
    static TFolderBox* Find(QMdiArea* area, const std::string& name);
};

}  // namespace tarnel
