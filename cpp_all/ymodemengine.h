// TYmodemEngine: a batch of files by YMODEM.
//
// Before each file the sender sends block 0, the header: the file name (its last component),
// a zero byte, the size in decimal, the modification time in octal and the mode "0", in a
// zero-filled 128-byte block; an all-zero block 0 ends the batch. Data blocks are 1024 bytes
// while more than 896 bytes of the file remain, 128 bytes after that. The receiver writes each
// file under the last component of its announced name in the current directory, and cuts the
// last block to the announced size so the padding is not written.
#pragma once

#include "cpp_all/xmodemengine.h"

namespace tarnel {

class TYmodemEngine : public TXmodemEngine {
  public:
    TYmodemEngine(TCommLink& link, TXferStatus* status);

    int Send(const std::string& spec) override;
    int Receive(const char* name) override;

    void SetRecursive(bool on) { recurse_ = on; }
    // Off: Send takes the status file name and asks NextFile for the following ones.
    void SetUseFileList(bool on) { useFileList_ = on; }

    // Parses a header block's text after the name: the decimal size and the octal time. A size
    // that is negative or does not fit 32 bits is left unknown (0); a missing time gives -1.
    static void ParseHeader(const uint8_t* data, size_t n, std::string& name, uint32_t& size,
                            int32_t& time);

  protected:
    bool IsYmodem() const override { return true; }

  private:
    bool SendHeader();

    bool stripPath_ = true;
    bool recurse_ = false;
};

}  // namespace tarnel
