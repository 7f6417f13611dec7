/*
 * Ties each window class to the name under which the object stream knows it. The names are data in
 * stored desktops, so changing one here would cut off records written under the old name. A class
 * that writes its own name, as TRibbonWindow does in StreamableName, must use the same spelling as
 * its entry here.
 */
#include "app/win/windowstreamables.h"

#include "app/win/bigedit.h"
#include "app/win/ferrow.h"
#include "app/win/graywindow.h"
#include "app/win/mainframe.h"
#include "app/win/mdiclient.h"
#include "app/win/ownerdrawbutton.h"
#include "app/win/ribbonwindow.h"
#include "postoffice/win/addresswin.h"
#include "postoffice/win/postofficewin.h"
#include "store/win/folderbox.h"
#include "store/win/inbox.h"
#include "store/win/lettereditor.h"
#include "store/win/letterviewer.h"
#include "store/win/mailbundlewindow.h"
#include "store/win/outbox.h"
#include "store/win/rletterviewer.h"

namespace tarnel {

void RegisterWindowStreamables() {
    TStreamRegistry::Register<TGrayWindow>("TGrayWindow");
    TStreamRegistry::Register<TRibbonWindow>("TRibbonWindow");
    TStreamRegistry::Register<TOwnerDrawButton>("TOwnerDrawButton");
    TStreamRegistry::Register<TFerrow>("TFerrow");
    TStreamRegistry::Register<TBigEdit>("TBigEdit");
    TStreamRegistry::Register<TMailMDIFrame>("TMailMDIFrame");
    TStreamRegistry::Register<TMailMDIClient>("TMailMDIClient");
    TStreamRegistry::Register<TInBox>("TInBox");
    TStreamRegistry::Register<TOutBox>("TOutBox");
    TStreamRegistry::Register<TFolderBox>("TFolderBox");
    // The one entry whose stream name differs from its class name; keep the shorter form when
    // renaming or tidying.
    TStreamRegistry::Register<TMailBundleWindow>("TMailBundle");
    TStreamRegistry::Register<TPostOfficeWin>("TPostOfficeWin");
    TStreamRegistry::Register<TAddressWin>("TAddressWin");
    TStreamRegistry::Register<TLetterEditor>("TLetterEditor");
    TStreamRegistry::Register<TLetterViewer>("TLetterViewer");
    TStreamRegistry::Register<TRLetterViewer>("TRLetterViewer");
}

}  // namespace tarnel
