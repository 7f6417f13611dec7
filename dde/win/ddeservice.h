// The program's service for other programs: the exchange server over the main frame's data, on
// the session bus. Built once the frame is set up; the frame hears of it so that entries and
// services the user deletes are let go of by the server too.
#pragma once

#include <QString>
#include <memory>

namespace tarnel {

class DDEsrv;
class TDdeBus;
class TFrameDdeHost;
class TMailMDIFrame;
class TProfile;

class TDdeService {
  public:
    TDdeService(TMailMDIFrame& frame, TProfile& profile);
    ~TDdeService();

    // Offers the service on the session bus. False: the program runs without it (Problem says
    // why).
    bool Start();
    QString Problem() const;
    DDEsrv& Server() { return *server_; }

  private:
    TMailMDIFrame& frame_;
    std::unique_ptr<TFrameDdeHost> host_;
    std::unique_ptr<DDEsrv> server_;
    std::unique_ptr<TDdeBus> bus_;
};

}  // namespace tarnel
