/*
 * Moves the whole post office between its file and memory. Both directions hand the records a
 * TMailRefs as stream context, through which they reach the vault. Loading empties the collection
 * before it opens the file, and saving builds the full stream first, so a failure while building
 * leaves the path untouched.
 */
#include "postoffice/postofficefile.h"

#include <cerrno>

#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"

namespace tarnel {
namespace {}  // namespace

bool LoadPostOffice(TIdxCollTInfoServ& postOffice, const std::string& path, TPasswordVault* vault,
                    IMessageBox* box) {
    postOffice.FreeAll();
    TPStreamIn is(box);
    if (!is.Open(path)) return true;
    bool ok = ReadPostOffice(postOffice, is, vault);
    // Without a vault the caller asked for no passwords (it never saves the post office), so
    // none was lost.
    if (box && vault && postOffice.AnyPasswordLost())
        ShowResourceMessage(*box, StringId::PasswordsLost, StringId::WarningCaption,
                            MB::IconExclamation);
    return ok;
}

bool ReadPostOffice(TIdxCollTInfoServ& postOffice, TPStreamIn& is, TPasswordVault* vault) {
    postOffice.FreeAll();
    TMailRefs refs(&postOffice, nullptr, vault);
    is.SetContext(&refs);
    // An empty file, or one whose first byte is below 0x10 (0x0F >> 4 is 0), skips the object and
    // still counts as undamaged.
    uint8_t version = is.ReadFormatByte();
    bool ok = true;
    if (is.Good() && !is.AtEnd() && (version >> 4) != 0) ok = is.ReadObject(postOffice);
    // The context points at the local refs, so it must be taken off the stream before this
    // function returns.
    is.SetContext(nullptr);
    return ok;
}

int SavePostOffice(const TIdxCollTInfoServ& postOffice, const std::string& path,
                   TPasswordVault& vault, IMessageBox* box) {
    TPStreamOut os(box);
    TMailRefs refs(&postOffice, nullptr, &vault);
    os.SetContext(&refs);
    os.WriteFormatByte();
    os.WriteObject(postOffice);
    if (!os.Good()) {
        if (box && vault.LastError())
            ShowResourceMessage(*box, StringId::KeyUnavailable, StringId::ErrorCaption,
                                MB::IconExclamation, vault.KeyPath());
        // A vault error explains the failed stream best; without one the failure has no errno of
        // its own, and EIO keeps the result nonzero.
        return vault.LastError() ? vault.LastError() : EIO;
    }
    int err = os.SaveAtomically(path);
    if (err && box) ShowFileError(*box, FileErrorFromErrno(err), path);
    return err;
}

}  // namespace tarnel
