#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "plays/Play.h"

// The table of plays, in SQLite or PostgreSQL through Qt SQL:
//
//     sqlite:PATH
//     postgresql://USER[:PASSWORD]@HOST[:PORT]/DB
//     postgresql://USER@/DB?host=/socket/folder
//
// A play's id is its key, so a play stored twice is there once.
class PlaysDatabase {
public:
    static constexpr int kSchemaVersion = 1;

    struct Address {
        QString driver;  // QSQLITE or QPSQL
        QString path;    // SQLite's file
        QString host;    // PostgreSQL's host, or the folder of its socket
        int port = -1;
        QString user;
        QString password;
        QString database;
    };
    // Nullopt with `fault` set for an address that is neither.
    static std::optional<Address> Parse(const QString& url, QString* fault);
    // ~/.local/share/corvane/plays.sqlite, as a URL.
    static QString DefaultUrl();

    enum class By { File, Zone, Day };
    struct Count {
        QString key;
        qint64 plays = 0;
        double seconds = 0;
    };

    explicit PlaysDatabase(Address address);
    ~PlaysDatabase();
    PlaysDatabase(const PlaysDatabase&) = delete;
    PlaysDatabase& operator=(const PlaysDatabase&) = delete;

    // Connects, and makes the table when it is missing. `create` off: an SQLite file that is not
    // there is an error, not a new empty database.
    bool Open(bool create = true);
    void Close();
    // All of them in one transaction, or none; the number new to the table, or -1.
    int Store(const QList<Play>& plays);
    // The plays with the outcome "played" on the days from `from` to `to`, both included, by
    // `by`, sorted by the key's bytes. Nullopt when the database cannot answer.
    std::optional<QList<Count>> Report(By by, QDate from, QDate to);
    QString Error() const { return error_; }
    QString Describe() const;

private:
    bool Fail(const QString& what, const QString& why);
    bool MakeSchema(bool create);

    Address address_;
    QString connection_;
    QString error_;
};
