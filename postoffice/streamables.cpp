/*
 * Ties type names to classes for the object stream; the collections' names are spelled out here
 * and must match those in the files.
 */
#include "postoffice/streamables.h"

#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"

namespace tarnel {

void RegisterPostOfficeStreamables() {
    TStreamRegistry::Register<TInfoServ>(TInfoServ::kStreamableName);
    TStreamRegistry::Register<TIdxCollTInfoServ>("TIdxCollTInfoServ");
    TStreamRegistry::Register<TPerson>(TPerson::kStreamableName);
    TStreamRegistry::Register<TIdxCollTPerson>("TIdxCollTPerson");
}

}  // namespace tarnel
