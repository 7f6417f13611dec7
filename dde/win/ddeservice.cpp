/*
 * Builds the host, the server over it and the bus over that, each holding a reference to the one
 * before, so the members' declaration order matters.
 */
#include "dde/win/ddeservice.h"

#include "app/win/mainframe.h"
#include "dde/ddesrv.h"
#include "dde/win/ddebus.h"
#include "dde/win/frameddehost.h"

namespace tarnel {

TDdeService::TDdeService(TMailMDIFrame& frame, TProfile& profile)
    : frame_(frame),
      host_(std::make_unique<TFrameDdeHost>(frame, profile)),
      server_(std::make_unique<DDEsrv>(*host_)),
      bus_(std::make_unique<TDdeBus>(*server_)) {
    frame_.SetDdeServer(server_.get());
}

TDdeService::~TDdeService() {
    // The frame lets go of the server first, so it cannot call one that is being destroyed.
    frame_.SetDdeServer(nullptr);
    bus_.reset();
}

bool TDdeService::Start() {
    return bus_->Start();
}

QString TDdeService::Problem() const {
    return bus_->Problem();
}

}  // namespace tarnel
