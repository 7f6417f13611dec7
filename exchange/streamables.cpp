/*
 * Ties four classes to the stream names they declare themselves, so that no name is spelled a
 * second time here.
 */
#include "exchange/streamables.h"

#include "exchange/scriptstate.h"
#include "stream/pstream.h"

namespace tarnel {

void RegisterExchangeStreamables() {
    TStreamRegistry::Register<TScriptState>(TScriptState::kStreamableName);
    TStreamRegistry::Register<TStateTransition>(TStateTransition::kStreamableName);
    TStreamRegistry::Register<TScriptCommand>(TScriptCommand::kStreamableName);
    TStreamRegistry::Register<TFileTransfer>(TFileTransfer::kStreamableName);
}

}  // namespace tarnel
