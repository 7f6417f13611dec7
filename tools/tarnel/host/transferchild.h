// One file-transfer program (lrzsz's sx/sb/sz/rx/rb/rz or gkermit) run on the host's side of the
// line. Its standard input and output are pipes that the host relays to and from the line, so
// that pacing and faults apply to it as to anything else the host sends; its standard error goes
// to /dev/null.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnel::tool {

class TTransferChild {
  public:
    TTransferChild() = default;
    TTransferChild(const TTransferChild&) = delete;
    TTransferChild& operator=(const TTransferChild&) = delete;
    ~TTransferChild() { Kill(); }

    bool Start(const std::vector<std::string>& argv, const std::string& dir);
    bool Running() const { return pid_ > 0; }
    // The pipe to read the program's output from (-1 once it closed).
    int OutFd() const { return out_; }
    // Reads what the program wrote; answers false at its end of output.
    bool Read(std::string& into);
    void Write(std::string_view data);
    // After the output ended: waits for the program and answers whether it succeeded.
    bool Finish();
    void Kill();

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

}  // namespace tarnel::tool
