#include "app/win/windowstreamables.h"

#include "app/win/bigedit.h"
#include "app/win/ferrow.h"
#include "app/win/graywindow.h"
#include "app/win/ownerdrawbutton.h"
#include "app/win/ribbonwindow.h"

namespace tarnel {

void RegisterWindowStreamables() {
    TStreamRegistry::Register<TGrayWindow>("TGrayWindow");
    TStreamRegistry::Register<TRibbonWindow>("TRibbonWindow");
    TStreamRegistry::Register<TOwnerDrawButton>("TOwnerDrawButton");
    TStreamRegistry::Register<TFerrow>("TFerrow");
    TStreamRegistry::Register<TBigEdit>("TBigEdit");
}

}  // namespace tarnel
