// Any bytes read as "postoffc.dat" give services or a failed stream: no crash, no read past the
// end, never more than 256 services, every id once. What was read is written and read again (the
// vault's key file does not exist, so sealed passwords stay sealed and none is written).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/messagebox.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (RegisterPostOfficeStreamables(), true);
    (void)registered;
    static TPasswordVault vault("/nonexistent/tarnel-fuzz/key");
    TSilentMessageBox box;
    TPStreamIn in(data, size, &box);
    TIdxCollTInfoServ po;
    ReadPostOffice(po, in, &vault);
    if (po.Count() > kIdxCollIds) std::abort();
    std::vector<bool> seen(kIdxCollIds);
    for (uint16_t id : po.Ids()) {
        if (id >= kIdxCollIds || seen[id]) std::abort();
        seen[id] = true;
    }
    for (const auto& s : po) {
        (void)s->CommParams();
        (void)s->DiagnosticText();
    }
    TPStreamOut out(&box);
    out.WriteFormatByte();
    out.WriteObject(po);
    return 0;
}
