/*
 * Keeps a list of service names in step with the frame's post office and runs the editor on its
 * services. The list holds plain text, so a selected line is turned back into its service by name,
 * and an edited service's line is replaced. New, Edit and Delete each bring the list, the post
 * office, its file and the frame into step; without a frame or a post office they do nothing.
 */
#include "postoffice/win/postofficewin.h"

#include <QListWidget>
#include <cerrno>

#include "app/win/bigedit.h"
#include "app/win/framemessages.h"
#include "exchange/kermitsettings.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringids.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/postofficefile.h"
#include "postoffice/win/mailservicedialog.h"

namespace tarnel {
namespace {
constexpr const char* kNewServiceName = "New Service";

}  // namespace

TPostOfficeWin::TPostOfficeWin() : TListWindow(QStringLiteral("Post Office"), "POSTOFFICE") {}

void TPostOfficeWin::SetupWindow() {
    TListWindow::SetupWindow();
    // Emptied first so that a second setup does not double the lines.
    List()->clear();
    IFrameMessages* frame = Frame();
    if (!frame || !frame->Services().postOffice) return;
    for (const auto& service : *frame->Services().postOffice)
        AddLine(TextFromBytes(service->Name()), false);
}

TInfoServ* TPostOfficeWin::SelectedService() const {
    QString line = SelectedLine();
    IFrameMessages* frame = Frame();
    if (line.isEmpty() || !frame || !frame->Services().postOffice) return nullptr;
    return frame->Services().postOffice->FindByName(line.toStdString());
}

bool TPostOfficeWin::EditService(TInfoServ& service) {
    IFrameMessages* frame = Frame();
    const TFrameServices* s = frame ? &frame->Services() : nullptr;
    TMailServiceDialog dialog(this, service, s ? s->postOffice : nullptr, s ? s->box : nullptr,
                              s ? s->settings : nullptr, s ? s->help : nullptr);
    if (prepareDialog) prepareDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.Apply();
    // A service from NewEntry is not in the post office yet, so its new name is not announced
    // here; NewEntry announces it as added. `s` is null exactly when `frame` is, so the test of
    // `frame` must come before `s->`.
    if (dialog.Renamed() && frame && s->postOffice && s->postOffice->PositionOf(&service) >= 0)
        frame->PostOfficeChanged(ChangeHow::Changed, &service);
    return true;
}

void TPostOfficeWin::Save() {
    IFrameMessages* frame = Frame();
    if (!frame) return;
    const TFrameServices& s = frame->Services();
    if (s.postOffice && s.vault) SavePostOffice(*s.postOffice, s.postOfficeFile, *s.vault, s.box);
}

void TPostOfficeWin::NewEntry() {
    IFrameMessages* frame = Frame();
    if (!frame || !frame->Services().postOffice) return;
    auto service = std::make_unique<TInfoServ>(kNewServiceName);
    if (!EditService(*service)) return;
    // Taken before Add, because the list line and the announcement still need the object after the
    // handover.
    TInfoServ* added = service.get();
    if (frame->Services().postOffice->Add(service) != AddResult::Added) {
        if (frame->Services().box) frame->Services().box->Beep(BeepKind::Exclamation);
        return;
    }
    AddLine(TextFromBytes(added->Name()), true);
    Save();
    frame->PostOfficeChanged(ChangeHow::Added, added);
}

void TPostOfficeWin::EditEntry() {
    TInfoServ* service = SelectedService();
    if (!service) return;
    // Read before the editor runs: Apply may change the name, and the list line can only be found
    // by its old text.
    QString old = SelectedLine();
    if (!EditService(*service)) return;
    RemoveLine(old);
    AddLine(TextFromBytes(service->Name()), true);
    Save();
}

void TPostOfficeWin::DeleteEntry() {
    TInfoServ* service = SelectedService();
    IFrameMessages* frame = Frame();
    if (!service || !frame) return;
    const TFrameServices& s = frame->Services();
    if (frame->ServiceInUse(service)) {
        if (s.box)
            ShowResourceMessage(*s.box, StringId::ServiceInUse, StringId::ErrorCaption,
                                MB::IconExclamation);
        return;
    }
    // Without a message box nobody can confirm, so nothing is deleted.
    if (!s.box ||
        ShowResourceMessage(*s.box, StringId::ConfirmDeleteAddress, StringId::ConfirmCaption,
                            MB::IconQuestion | MB::YesNo) != MsgResult::Yes)
        return;
    RemoveLine(SelectedLine());
    // Copied because the service must not be touched after Remove, while ForgetService still needs
    // the name. The frame is told first, while the pointer still leads to a live object.
    const std::string name = service->Name();
    frame->PostOfficeChanged(ChangeHow::Removed, service);
    s.postOffice->Remove(service);
    Save();
    // A later service of the same name must not inherit the Kermit settings of this one.
    errno = 0;
    // With errno cleared beforehand, an error left by an earlier call cannot be shown as the cause
    // of this failure.
    if (s.settings && !TKermitSettings::ForgetService(s.settings->Profile(), name) && s.box)
        ShowFileError(*s.box, FileErrorFromErrno(errno), s.settings->Profile().Path());
}

}  // namespace tarnel
