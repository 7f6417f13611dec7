/*
 * Registers the letter and address classes and their collections under each class's own name
 * constant, so the names are not repeated here.
 */
#include "store/letterstreamables.h"

#include "store/colltletter.h"
#include "store/colltsaddr.h"

namespace tarnel {

void RegisterLetterStreamables() {
    TStreamRegistry::Register<TLetter>(TLetter::kStreamableName);
    TStreamRegistry::Register<TSAddr>(TSAddr::kStreamableName);
    TStreamRegistry::Register<TCollTSAddr>(TCollTSAddr::kStreamableName);
    TStreamRegistry::Register<TCollTLetter>(TCollTLetter::kStreamableName);
}

}  // namespace tarnel
