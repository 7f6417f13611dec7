// Registers the streamable classes of the mail exchange (the compiled script's states,
// transitions, commands and file transfers) with TStreamRegistry. Start-up and tests call it
// once; calling it again does nothing.
#pragma once

namespace tarnel {

void RegisterExchangeStreamables();

}  // namespace tarnel
