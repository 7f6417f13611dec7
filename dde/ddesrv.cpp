/*
 * Routes each client transaction through Conversation and FindItem to a handler for its topic, and
 * works there on the one entry, service or letter currently held. Pokes on existing entries and
 * services change the live object in place, and Insert then has the host announce and save it. New
 * objects belong to the unique_ptr members until Insert hands them over, so the item that takes an
 * object must come before its field pokes, and Insert last. The letter topics also depend on box_
 * and folder_, which Reset and the NewFolder item set. Preferences hold nothing and go straight to
 * the profile.
 */
#include "dde/ddesrv.h"

#include "dde/ddehost.h"
#include "dde/ddetext.h"
#include "exchange/kermitsettings.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "store/desk.h"
#include "store/letter.h"
#include "store/letterfile.h"
#include "store/letterhandle.h"

namespace tarnel {
namespace {

// Trims spaces and tabs only, at both ends; a text of nothing else comes back empty. The result is
// a view into the argument and must not outlive it.
std::string_view Strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool HasControl(std::string_view s) {
    // The bytes are read as unsigned: with a signed char, those from 0x80 up would be negative,
    // count as less than 0x20 and turn accented letters into control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Letter texts keep CR LF line ends; a client on this system sends bare LF.
std::string CrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR is added only before an LF that has none, so "a\nb\r\n" becomes "a\r\nb\r\n" and
        // text already in the stored form passes unchanged.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// Indexed by int(ServiceItem), so the rows must stay in the order of that enum. New has no text
// field and holds -1; it must be handled before the table is used. CommParams is not in the table
// and has its own calls.
constexpr int kServiceFields[] = {
    -1,                       // New
    TInfoServ::kName,         // Name
    TInfoServ::kMailAddress,  // Address
    TInfoServ::kUsername,     // Username
    TInfoServ::kPassword,     // Password
    TInfoServ::kPhone,        // Phone
    TInfoServ::kScriptFile,   // Script
    TInfoServ::kYourName,     // Your Name
};

}  // namespace

DDEsrv::DDEsrv(IDdeHost& host) : host_(host) {}
DDEsrv::~DDEsrv() = default;

bool DDEsrv::Connect(std::string_view service, std::string_view topic, const std::string& client) {
    auto t = FindTopic(topic);
    // An empty string in clients_ marks a topic as free, which is why a client without a name is
    // refused. A topic in use is refused even to the client that already has it.
    if (client.empty() || !DdeNamesMatch(service, kDdeServiceName) || !t ||
        !clients_[size_t(*t)].empty())
        return false;
    clients_[size_t(*t)] = client;
    Reset(*t);
    return true;
}

std::vector<std::pair<std::string, std::string>> DDEsrv::WildConnect(
    std::optional<std::string_view> service, std::optional<std::string_view> topic) const {
    std::vector<std::pair<std::string, std::string>> out;
    // A service or topic that is not given matches. Topics in use are listed too, because clients_
    // is not consulted here; Connect decides that.
    if (service && !DdeNamesMatch(*service, kDdeServiceName)) return out;
    for (DdeTopic t : DdeTopics())
        if (!topic || DdeNamesMatch(*topic, TopicName(t)))
            out.emplace_back(std::string(kDdeServiceName), std::string(TopicName(t)));
    return out;
}

bool DDEsrv::Disconnect(std::string_view topic, const std::string& client) {
    auto t = Conversation(topic, client);
    if (!t) return false;
    Reset(*t);
    clients_[size_t(*t)].clear();
    return true;
}

void DDEsrv::ClientGone(const std::string& client) {
    // One client may have conversations on several topics, so the loop goes on after a match.
    for (DdeTopic t : DdeTopics())
        if (!client.empty() && clients_[size_t(t)] == client) {
            Reset(t);
            clients_[size_t(t)].clear();
        }
}

std::optional<DdeTopic> DDEsrv::Conversation(std::string_view topic,
                                             const std::string& client) const {
    auto t = FindTopic(topic);
    // The test for an empty client is needed: without it an empty name would equal the empty slot
    // of a free topic and pass as its owner.
    if (!t || client.empty() || clients_[size_t(*t)] != client) return std::nullopt;
    return t;
}

void DDEsrv::Reset(DdeTopic topic) {
    switch (topic) {
        case DdeTopic::AddressBook:
            LetGoPerson();
            break;
        case DdeTopic::PostOffice:
            LetGoService();
            break;
        case DdeTopic::InBox:
        case DdeTopic::OutBox:
        case DdeTopic::Desktop:
        case DdeTopic::Folder:
            // The four letter topics share this state, so opening or ending a conversation on one
            // of them also drops a letter begun on another.
            letter_.reset();
            box_ = topic == DdeTopic::InBox    ? BoxKind::InBox
                   : topic == DdeTopic::OutBox ? BoxKind::OutBox
                                               : BoxKind::None;
            folder_.clear();
            break;
        default:
            break;
    }
}

void DDEsrv::LetGoPerson() {
    newPerson_.reset();
    person_ = nullptr;
}

void DDEsrv::LetGoService() {
    newService_.reset();
    service_ = nullptr;
}

// A new entry wins over a selected one. The selected pointer belongs to the address book, so it is
// given out only while the book still has a position for it; otherwise the answer is null, as if
// nothing were held.
TPerson* DDEsrv::Person() const {
    if (newPerson_) return newPerson_.get();
    return person_ && host_.AddressBook().PositionOf(person_) >= 0 ? person_ : nullptr;
}

TInfoServ* DDEsrv::Service() const {
    if (newService_) return newService_.get();
    return service_ && host_.PostOffice().PositionOf(service_) >= 0 ? service_ : nullptr;
}

const TPerson* DDEsrv::HeldPerson() const {
    return Person();
}
const TInfoServ* DDEsrv::HeldService() const {
    return Service();
}

void DDEsrv::PersonRemoved(const TPerson* person) {
    if (person_ == person) person_ = nullptr;
    // The held letter may have been addressed from this entry, so its link must go before the
    // entry is destroyed. A new entry needs no check, as it is not in the book yet.
    if (letter_) letter_->Addresses().UnlinkPerson(person);
}

void DDEsrv::ServiceRemoved(const TInfoServ* service) {
    if (service_ == service) service_ = nullptr;
    // A new entry and the held letter are the server's own and may point to the service although
    // no stored object does. Both are cleared here, or they would keep a dangling pointer.
    if (newPerson_ && newPerson_->Service() == service) newPerson_->SetService(nullptr);
    if (letter_ && letter_->Addresses().Service() == service)
        letter_->Addresses().SetService(nullptr);
}

// Requests.

std::optional<std::string> DDEsrv::Request(std::string_view topic, const std::string& client,
                                           std::string_view item) {
    auto t = Conversation(topic, client);
    if (!t) return std::nullopt;
    int i = FindItem(*t, item);
    if (i < 0) return std::nullopt;
    switch (*t) {
        case DdeTopic::AddressBook:
            return RequestPerson(PersonItem(i));
        case DdeTopic::PostOffice:
            return RequestService(ServiceItem(i));
        case DdeTopic::Preferences:
            return RequestSetting(i);
        case DdeTopic::System:
            return std::nullopt;
        // The remaining topics are the four letter topics, which share one set of items.
        default:
            return RequestLetter(LetterItem(i));
    }
}

std::optional<std::string> DDEsrv::RequestPerson(PersonItem item) const {
    const TPerson* p = Person();
    if (!p) return std::nullopt;
    switch (item) {
        case PersonItem::Name:
            return p->Name();
        case PersonItem::ID:
            return p->Address();
        case PersonItem::Service:
            return p->Service() ? p->Service()->Name() : std::string();
        default:
            return std::nullopt;
    }
}

std::optional<std::string> DDEsrv::RequestService(ServiceItem item) const {
    const TInfoServ* s = Service();
    if (!s) return std::nullopt;
    switch (item) {
        case ServiceItem::Name:
        case ServiceItem::Address:
        case ServiceItem::Username:
        case ServiceItem::Phone:
        case ServiceItem::Script:
        case ServiceItem::YourName:
            return s->GetText(kServiceFields[int(item)]);
        case ServiceItem::CommParams:
            return s->CommParams();
        default:
            return std::nullopt;  // the password is never handed out
    }
}

std::optional<std::string> DDEsrv::RequestSetting(int item) const {
    // Reads the profile directly, so a poked setting can be requested at once. The size passed is
    // 80, one more than the 79 characters PokeSetting accepts.
    return host_.Profile().GetString(kMainSection, TopicItems(DdeTopic::Preferences)[size_t(item)],
                                     "", kMaxSetting + 1);
}

std::optional<std::string> DDEsrv::RequestLetter(LetterItem item) const {
    if (!letter_) return std::nullopt;
    if (item == LetterItem::Subject) return letter_->Subject();
    if (item == LetterItem::Contents) return letter_->Text();
    return std::nullopt;
}

// Pokes.

bool DDEsrv::Poke(std::string_view topic, const std::string& client, std::string_view item,
                  std::string_view data) {
    auto t = Conversation(topic, client);
    // The limit counts the bytes as sent, before PokedText cuts them at a NUL: 70000 bytes with a
    // NUL near the start are still refused.
    if (!t || data.size() > kMaxPoke) return false;
    int i = FindItem(*t, item);
    if (i < 0) return false;
    std::string_view text = PokedText(data);
    switch (*t) {
        case DdeTopic::AddressBook:
            return PokePerson(PersonItem(i), text);
        case DdeTopic::PostOffice:
            return PokeService(ServiceItem(i), text);
        case DdeTopic::Preferences:
            return PokeSetting(i, text);
        case DdeTopic::System:
            return false;
        default:
            return PokeLetter(*t, LetterItem(i), text);
    }
}

bool DDEsrv::Execute(std::string_view, const std::string&, std::string_view) {
    return false;
}

bool DDEsrv::PokePerson(PersonItem item, std::string_view text) {
    TIdxCollTPerson& book = host_.AddressBook();
    switch (item) {
        case PersonItem::New:
            LetGoPerson();
            // New with a name the book already has takes that entry for editing instead of
            // starting a second one. Otherwise the new entry stays outside the book until Insert.
            if (TPerson* found = book.FindByName(text)) {
                person_ = found;
            } else {
                std::string_view s = Strip(text);
                newPerson_ = std::make_unique<TPerson>(s, s, nullptr);
            }
            return true;
        case PersonItem::Select:
        case PersonItem::Delete: {
            // Whatever was held is dropped before the search, so a Select or Delete that finds
            // nothing leaves no entry held.
            LetGoPerson();
            TPerson* found = book.FindByName(text);
            if (!found) return false;
            if (item == PersonItem::Select) {
                person_ = found;
                return true;
            }
            // Must come before DeletePerson, which destroys the entry: the held letter may still
            // link to it.
            PersonRemoved(found);
            return host_.DeletePerson(*found);
        }
        case PersonItem::Insert: {
            TPerson* p = Person();
            if (!p) return false;
            // An existing entry already carries its poked fields, so it only needs announcing and
            // saving. A new one has its name checked here, because the Name item does not check
            // new entries. If it is refused, it stays held, and the client can poke another name
            // and Insert again.
            if (p != newPerson_.get()) {
                if (!host_.PersonChanged(*p)) return false;
            } else if (!book.NameIsFree(p->Name(), nullptr) || !host_.AddPerson(newPerson_)) {
                return false;
            }
            LetGoPerson();
            return true;
        }
        default:
            break;
    }
    TPerson* p = Person();
    if (!p) return false;
    switch (item) {
        case PersonItem::Name: {
            // The probe gives the name as TPerson keeps it, so the check compares what would be
            // stored rather than the raw text.
            TPerson probe(text, "", nullptr);
            if (p != newPerson_.get() && !book.NameIsFree(probe.Name(), p)) return false;
            p->SetName(text);
            return true;
        }
        case PersonItem::ID:
            p->SetAddress(Strip(text));
            return true;
        case PersonItem::Service:
            // A name the post office does not have gives null: the entry is left without a
            // service, and the poke still answers true.
            p->SetService(host_.PostOffice().FindByName(text));
            return true;
        default:
            return false;
    }
}

bool DDEsrv::PokeService(ServiceItem item, std::string_view text) {
    TIdxCollTInfoServ& po = host_.PostOffice();
    switch (item) {
        case ServiceItem::New:
            LetGoService();
            if (TInfoServ* found = po.FindByName(text)) {
                service_ = found;
                // Kept because a later Name poke changes the service in place, and Insert must
                // still know which name the Kermit settings are under.
                serviceStoredName_ = found->Name();
            } else
                newService_ = std::make_unique<TInfoServ>(text);
            return true;
        case ServiceItem::Select:
        case ServiceItem::Delete: {
            LetGoService();
            TInfoServ* found = po.FindByName(text);
            if (!found) return false;
            if (item == ServiceItem::Select) {
                service_ = found;
                serviceStoredName_ = found->Name();
                return true;
            }
            // Entries and letters hold their service by reference: one in use stays.
            if (host_.ServiceInUse(*found) || (newPerson_ && newPerson_->Service() == found) ||
                (letter_ && letter_->Addresses().Service() == found))
                return false;
            // Copied because DeleteService destroys the service and its name with it. The settings
            // are forgotten only after the deletion succeeded.
            const std::string name = found->Name();
            ServiceRemoved(found);
            // A later service of that name must not inherit its Kermit settings.
            return host_.DeleteService(*found) &&
                   TKermitSettings::ForgetService(host_.Profile(), name);
        }
        case ServiceItem::Insert: {
            TInfoServ* s = Service();
            if (!s) return false;
            if (s != newService_.get()) {
                // With a service selected as "A" and then poked to "B", s->Name() already answers
                // "B" here, so the settings are moved from serviceStoredName_, "A", to "B".
                if (!host_.ServiceChanged(*s) ||
                    !TKermitSettings::RenameService(host_.Profile(), serviceStoredName_, s->Name()))
                    return false;
            } else if (!po.NameIsFree(s->Name(), nullptr) || !host_.AddService(newService_)) {
                return false;
            }
            LetGoService();
            return true;
        }
        default:
            break;
    }
    TInfoServ* s = Service();
    if (!s) return false;
    // The parameters can be refused as a whole, so the result of SetCommParams is the answer to
    // the poke.
    if (item == ServiceItem::CommParams) return s->SetCommParams(text);
    if (item == ServiceItem::Name) {
        TInfoServ probe(text);
        // Only an existing service is checked at once, since its name changes in the post office
        // itself. A new one is checked at Insert.
        if (s != newService_.get() && !po.NameIsFree(probe.Name(), s)) return false;
    }
    s->SetText(kServiceFields[int(item)], text);
    return true;
}

bool DDEsrv::PokeSetting(int item, std::string_view text) {
    // There is no Insert for settings: a text that passes is written immediately. An empty text
    // passes.
    if (HasControl(text) || text.size() > kMaxSetting) return false;
    return host_.Profile().WriteString(kMainSection,
                                       TopicItems(DdeTopic::Preferences)[size_t(item)], text);
}

// Letters.

TLetterFile* DDEsrv::CurrentBox() const {
    TDesk& desk = host_.Desk();
    switch (box_) {
        case BoxKind::InBox:
            return &desk.InBox();
        case BoxKind::OutBox:
            return &desk.OutBox();
        case BoxKind::Folder:
            // The folder is kept by name and looked up on each use, so no pointer to its box is
            // held between transactions. Callers must be ready for null.
            return desk.FolderNamed(folder_);
        default:
            return nullptr;
    }
}

bool DDEsrv::BoxHasDate(TLetterFile& box, uint32_t date) {
    // The desk lists the box before its handles are read. The dates are whole seconds, so two
    // letters of the same second count as the same letter.
    host_.Desk().List(box);
    for (size_t i = 0; i < box.Count(); ++i)
        if (box.HandleAt(i).Date() == date) return true;
    return false;
}

bool DDEsrv::PokeLetter(DdeTopic topic, LetterItem item, std::string_view text) {
    switch (item) {
        case LetterItem::NewLetter:
            return NewLetter(topic, text);
        case LetterItem::NewFolder: {
            if (topic != DdeTopic::Folder || text.empty() || text.size() > DDEsrv::kMaxFolderName ||
                HasControl(text))
                return false;
            // The folder becomes current only after the host has opened it; a failure leaves the
            // previous one current. A held letter is kept and goes to whichever box is current at
            // Insert.
            if (!host_.OpenFolder(text)) return false;
            box_ = BoxKind::Folder;
            folder_ = std::string(text);
            return true;
        }
        case LetterItem::Insert:
            return InsertLetter(topic);
        case LetterItem::Select:
        case LetterItem::Delete:
            return false;
        default:
            break;
    }
    // The items above work without a letter; those below change the held one and are refused until
    // NewLetter has made it.
    if (!letter_) return false;
    switch (item) {
        case LetterItem::Sender:
            return SetLetterAddress(TAddress::kSender, text);
        case LetterItem::Receiver:
            return SetLetterAddress(TAddress::kRecipient, text);
        case LetterItem::Subject:
            letter_->SetSubject(text);
            return true;
        case LetterItem::Contents:
            return AppendContents(text);
        default:
            return false;
    }
}

bool DDEsrv::NewLetter(DdeTopic topic, std::string_view text) {
    auto key = ParseLetterKey(text);
    if (!key) return false;
    // The In Box takes only letters that have been received or sent, the Out Box only new ones.
    // Folders and the desktop take all three statuses.
    if (topic == DdeTopic::InBox && key->status == LetterStatus::New) return false;
    if (topic == DdeTopic::OutBox && key->status != LetterStatus::New) return false;
    if (topic != DdeTopic::Desktop) {
        // On the Folder topic there is no box until NewFolder has named one, so NewLetter is
        // refused before that.
        TLetterFile* box = CurrentBox();
        if (!box || BoxHasDate(*box, key->date)) return false;
    }
    auto letter = TLetter::MakeNew(nullptr, nullptr, &host_.AddressBook());
    letter->SetDate(key->date);
    letter->SetStatus(key->status);
    // Replaced only at the end, so a refused key leaves the letter held before untouched.
    letter_ = std::move(letter);
    return true;
}

bool DDEsrv::SetLetterAddress(size_t index, std::string_view text) {
    TAddressValue v = ParseAddressValue(text);
    const TInfoServ* service = v[2] ? host_.PostOffice().FindByName(*v[2]) : nullptr;
    // These views point into v, which must live until SetEntry has returned.
    std::optional<std::string_view> who, name;
    if (v[0]) who = *v[0];
    if (v[1]) name = *v[1];
    // A letter to or from a person of the address book travels by that person's service.
    if (!service)
        if (const TPerson* p = host_.AddressBook().FindByNameOrAddress(who)) service = p->Service();
    letter_->SetEntry(index, who, name, service, &host_.AddressBook());
    return true;
}

bool DDEsrv::AppendContents(std::string_view text) {
    std::string add = CrLf(text);
    std::string now = letter_->Text();
    // Each poke adds to the text, so a long letter can be sent in pieces. The limit is tested with
    // the added CRs counted, and a piece that would pass it is refused whole.
    if (now.size() + add.size() > TLetter::kMaxText) return false;
    letter_->SetText(now + add);
    return true;
}

bool DDEsrv::InsertLetter(DdeTopic topic) {
    if (!letter_) return false;
    if (topic == DdeTopic::Desktop) {
        // On failure the letter stays held, so the client can try Insert again.
        if (!host_.PutOnDesktop(letter_)) return false;
    } else {
        TLetterFile* box = CurrentBox();
        // The date is the letter's identity in its box: another letter may have come meanwhile.
        if (!box || BoxHasDate(*box, letter_->Date())) return false;
        if (host_.Desk().AddLetter(*box, letter_) < 0) return false;
    }
    letter_.reset();
    return true;
}

}  // namespace tarnel
