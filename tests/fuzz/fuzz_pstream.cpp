// Any bytes given to the object-stream reader give objects or a failed stream: no crash, no read
// past the end, no allocation beyond what the input could justify. The first byte picks how the
// rest is read: as a run of pointers, or as a frame read into an existing collection.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/messagebox.h"
#include "tests/support/teststreamables.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (test::RegisterTestStreamables(), true);
    (void)registered;
    if (size == 0) return 0;
    TSilentMessageBox box;
    TPStreamIn in(data + 1, size - 1, &box);
    switch (data[0] % 3) {
        case 0: {
            std::vector<std::unique_ptr<TPersistent>> owned;
            while (in.Good() && !in.AtEnd()) {
                bool isNew = false;
                TPersistent* p = in.ReadPointer(&isNew);
                if (isNew) owned.emplace_back(p);
            }
            break;
        }
        case 1: {
            test::TCollTTestItem coll;
            in.ReadObject(coll);
            break;
        }
        default: {
            test::TIdxCollTTestItem coll;
            in.ReadObject(coll);
            break;
        }
    }
    return 0;
}
