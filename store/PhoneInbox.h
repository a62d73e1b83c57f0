#pragma once
// Entries booked on a phone (手机记账). A person pairs a phone from the desktop or the command line:
// the phone gets a long random token, the ledger keeps only its hash, and whoever holds the token may
// put entries into that person's inbox and read that person's category list, nothing else. Entries
// wait in the inbox until the desktop takes them into the pending list; each is stored once per id
// the phone made for it, however often the phone sends it.
#include "core/Records.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

class Ledger;

namespace phone {

// The port zendrel-web listens on unless told otherwise.
constexpr int kDefaultWebPort = 8765;
constexpr int kLongestDeviceName = 50;
constexpr int kLongestEntryId = 100;

struct Device {
    QString name;
    QDateTime paired;
};

// Whose token it is.
struct Holder {
    QString user;
    QString device;
};

struct Entry {
    QString id; // made on the phone
    RecordType type = RecordType::Expense;
    QString category; // its path ("餐饮 › 早餐")
    Money amount;
    QString note;
    QDate date;
};

struct Waiting {
    Entry entry;
    QString device;
    QDateTime received;
};

enum class Stored { New, Again };

// What is wrong with a phone's name, in words a user reads; empty when nothing is.
QString deviceNameProblem(const QString& name);
// What is wrong with an entry as a phone sent it; empty when nothing is.
QString entryProblem(const Entry& entry);

// Pairs a phone with `user`'s book under `device` (refused when the user has a phone of that name)
// and returns its token, which is kept nowhere.
QString pair(Ledger& ledger, const QString& user, const QString& device);
// The user's phones, in the order paired.
QVector<Device> devices(Ledger& ledger, const QString& user);
// Revokes a phone's token at once; false when the user has no phone of that name.
bool revoke(Ledger& ledger, const QString& user, const QString& device);
// Whose token `token` is; nothing for a token unknown or revoked.
std::optional<Holder> holderOf(Ledger& ledger, const QString& token);

// Puts an entry into the holder's inbox; an id stored before leaves the inbox as it is (Again).
// Throws AppError for an entry with a problem or a holder revoked meanwhile.
Stored put(Ledger& ledger, const Holder& holder, const Entry& entry);
// The user's entries waiting to be taken, in the order received.
QVector<Waiting> waiting(Ledger& ledger, const QString& user);

} // namespace phone
