// The program's service for other programs: conversations on the eight topics and their requests
// and pokes (see dde/ddetopic.h for the topics and items, dde/ddetext.h for the poked formats).
//
// A client opens a conversation on one topic (one client per topic at a time), takes an object
// to work on by poking "New", "Select" or "NewLetter", pokes or requests its fields, pokes
// "Insert" to commit and ends the conversation. The server holds one address-book entry, one mail
// service and one letter between transactions: an entry or service taken from the address book
// or the post office stays there, a new one is the server's until it is inserted; the four letter
// topics share the held letter and the current box. Opening or ending a conversation lets go of
// what its topic held; the In Box and Out Box topics then make their box current, the others none.
//
// Every transaction answers whether it was processed (a request: its text, or nullopt). A
// transaction is processed only on a topic whose conversation belongs to the asking client and
// for an item of that topic; whatever fails or is refused changes nothing stored. Clients are
// untrusted: a poke is read up to its first NUL and refused when larger than kMaxPoke bytes;
// settings and folder names never take control characters (a line break would add lines to the
// profile), and a folder name is at most as long as the New Folder dialog allows; names
// stay unique; a service something refers to is not deleted; the password is never handed out.
// Existing entries and services are looked up again before each use, so one the user deleted
// meanwhile is simply no longer held.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dde/ddetopic.h"

namespace tarnel {

class IDdeHost;
class TInfoServ;
class TLetter;
class TLetterFile;
class TPerson;

class DDEsrv {
  public:
    static constexpr size_t kMaxPoke = 65536;
    static constexpr size_t kMaxSetting = 79;
    // As the New Folder dialog takes them.
    static constexpr size_t kMaxFolderName = 31;

    explicit DDEsrv(IDdeHost& host);
    ~DDEsrv();
    DDEsrv(const DDEsrv&) = delete;
    DDEsrv& operator=(const DDEsrv&) = delete;

    // Opens a conversation of `client` on the topic: refused for another service, an unknown
    // topic or one that has a conversation already. The topic is then reset.
    bool Connect(std::string_view service, std::string_view topic, const std::string& client);
    // The (service, topic) pairs a wildcard connect offers: all eight when neither is given (or
    // only the service, and it is "TARNELMAIL"), the one topic when only a known topic is given.
    std::vector<std::pair<std::string, std::string>> WildConnect(
        std::optional<std::string_view> service, std::optional<std::string_view> topic) const;
    // Ends the client's conversation on the topic (false: it had none there).
    bool Disconnect(std::string_view topic, const std::string& client);
    // Ends every conversation of a client that went away.
    void ClientGone(const std::string& client);
    // The client in conversation on the topic, or empty.
    std::string ClientOf(DdeTopic topic) const { return clients_[size_t(topic)]; }

    std::optional<std::string> Request(std::string_view topic, const std::string& client,
                                       std::string_view item);
    bool Poke(std::string_view topic, const std::string& client, std::string_view item,
              std::string_view data);
    // Commands are not taken on any topic.
    bool Execute(std::string_view topic, const std::string& client, std::string_view command);

    // The program removed an entry or a service (before destroying it): nothing held keeps it.
    void PersonRemoved(const TPerson* person);
    void ServiceRemoved(const TInfoServ* service);

    // What is held (tests and the program's service-in-use check).
    const TPerson* HeldPerson() const;
    const TInfoServ* HeldService() const;
    const TLetter* HeldLetter() const { return letter_.get(); }

  private:
    enum class BoxKind { None, InBox, OutBox, Folder };

    std::optional<DdeTopic> Conversation(std::string_view topic, const std::string& client) const;
    void Reset(DdeTopic topic);
    void LetGoPerson();
    void LetGoService();
    TPerson* Person() const;
    TInfoServ* Service() const;
    TLetterFile* CurrentBox() const;
    bool BoxHasDate(TLetterFile& box, uint32_t date);

    std::optional<std::string> RequestPerson(PersonItem item) const;
    std::optional<std::string> RequestService(ServiceItem item) const;
    std::optional<std::string> RequestSetting(int item) const;
    std::optional<std::string> RequestLetter(LetterItem item) const;
    bool PokePerson(PersonItem item, std::string_view text);
    bool PokeService(ServiceItem item, std::string_view text);
    bool PokeSetting(int item, std::string_view text);
    bool PokeLetter(DdeTopic topic, LetterItem item, std::string_view text);
    bool NewLetter(DdeTopic topic, std::string_view text);
    bool SetLetterAddress(size_t index, std::string_view text);
    bool AppendContents(std::string_view text);
    bool InsertLetter(DdeTopic topic);

    IDdeHost& host_;
    std::array<std::string, kDdeTopicCount> clients_;
    std::unique_ptr<TPerson> newPerson_;
    TPerson* person_ = nullptr;
    std::unique_ptr<TInfoServ> newService_;
    TInfoServ* service_ = nullptr;
    // The name service_ is stored under (its Kermit settings too), until Insert stores a rename.
    std::string serviceStoredName_;
    BoxKind box_ = BoxKind::None;
    std::string folder_;
    std::unique_ptr<TLetter> letter_;
};

}  // namespace tarnel
