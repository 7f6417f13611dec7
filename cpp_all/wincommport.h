// TWinCommPort: the port over our communications driver (platform/comm).
//
// Construction stores the queue sizes, raises DTR and RTS in its bookkeeping and calls Init,
// which opens the device, counts the port in the open-count table and puts the line into the
// classic initial state: 1200 baud, 8 data bits, no parity, one stop bit, no flow control, XON
// limit a quarter of the receive queue, XOFF limit 128. A failed open leaves the code in
// LastError, its cause in OpenFailure and the object closed; every operation on a closed port
// answers its failure.
//
// The device and its line-settings record are shared with copies of the object; the last
// holder closes the device. Close lets the transmit queue drain first (bounded by a few
// seconds), so the last acknowledgement of a transfer still reaches the remote.
//
// Write never blocks: it offers at most the free space of the transmit queue (its size minus
// what the kernel still holds) and reports QueueFull (-805) for the rest. What the kernel holds
// only shrinks between our writes, so Write keeps an upper bound of it (what it last learned
// plus what it wrote since) and asks the device again only when the bound leaves too little
// room: a stream of writes costs one system call each. Line errors are gathered by GetStatus
// and PollEvents, not by every write.
#pragma once

#include <memory>
#include <string>

#include "cpp_all/commport.h"
#include "platform/comm.h"
#include "platform/portcheck.h"

namespace tarnel {

class TProfile;

class TWinCommPort : public TCommPort {
  public:
    // What opening does with input that waits on the device. Discard, as a port that was not
    // listening should; Keep for a program that is handed a line the remote may already have
    // spoken on (a pseudo-terminal, where an XMODEM receiver started first has already asked for
    // the first block and would repeat it only after its own long time-out).
    enum class Pending { Discard, Keep };

    // Port `index` (0 = COM1); the device comes from the "Ports" section of `ports` when given.
    TWinCommPort(uint16_t index, uint16_t rxSize, uint16_t txSize, const TProfile* ports = nullptr,
                 IClock& clock = SystemClock(), Pending pending = Pending::Discard);
    // A device named by path, not counted in the open-count table (kNoIndex).
    TWinCommPort(std::string device, uint16_t rxSize, uint16_t txSize,
                 IClock& clock = SystemClock(), Pending pending = Pending::Discard);
    // A second object on the same open port: shares the device, raises the open count.
    TWinCommPort(const TWinCommPort& other);
    ~TWinCommPort() override;

    int Idle() override;
    uint16_t PollEvents() override;
    void Init() override;
    int Open() override;
    int Close() override;
    void GetStatus(TCommPortStatus& status) override;
    int Reopen(uint16_t rxSize, uint16_t xoffLimit, uint16_t txSize) override;
    int SetFlow(int rxType, int txType) override;
    int GetFlow(int& rxType, int& txType) override;
    int Break(int state) override;
    int Line(int line, int value) override;
    int SetParams(int32_t baud, char parity, int dataBits, int stopBits) override;
    void GetParams(int32_t& baud, char& parity, int& dataBits, int& stopBits) override;
    int LineSnapshot(uint8_t snapshot[4]) override;
    int PutChar(uint8_t c) override;
    int PutString(std::string_view text) override;
    int Write(const uint8_t* bytes, int n) override;
    int TransmitChar(uint8_t c) override;
    int GetChar() override;
    int Read(uint8_t* buffer, int n) override;
    int Flush(int which, int count) override;
    void Dump(const TDumpLine& line) override;
    uint32_t OutQueue() override;
    void WaitInput(uint32_t ms) override;
    void WaitOutput(uint32_t ms) override;
    void Sleep(uint32_t ms) override;

    const std::string& Device() const { return device_; }
    // Why the last open failed (the device, the cause, the process that holds it), for the
    // message that reports it; state Free while no open has failed.
    const TPortCheck& OpenFailure() const { return openFailure_; }
    bool IsOpen() const { return shared_ && shared_->comm && shared_->comm->IsOpen(); }
    uint16_t TxQueueSize() const { return txSize_; }
    uint16_t RxQueueSize() const { return rxSize_; }

  private:
    // The device and its line-settings record, shared by copies.
    struct Shared {
        std::unique_ptr<TComm> comm;
        TCommState dcb;
        uint32_t queuedAtMost = 0;  // an upper bound of the device's transmit queue (Write)
    };
    TComm* Comm() const { return IsOpen() ? shared_->comm.get() : nullptr; }
    int ApplyState();

    std::string device_;
    Pending pending_ = Pending::Discard;
    std::shared_ptr<Shared> shared_;
    int16_t commId_ = 0;  // 0 while open, the mapped open failure otherwise
    TPortCheck openFailure_;
    int rxFlow_ = 0, txFlow_ = 0;
    int rts_ = 1, dtr_ = 1;
    uint16_t txSize_, rxSize_;
    uint16_t xoffLimit_ = 128;
    int break_ = 0;
    uint16_t errors_ = 0;
    uint16_t events_ = 0;
};

}  // namespace tarnel
