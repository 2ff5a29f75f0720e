// The collector's own parts without a broker: what counts as a play, the table in SQLite, the
// report's files and the command line. The collector against a real broker and PostgreSQL is
// collect.sh.

#include <QtTest>

#include "fleet/Fleet.h"
#include "plays/CommandLine.h"
#include "plays/Play.h"
#include "plays/PlaysDatabase.h"
#include "plays/Report.h"

namespace {

const QString kTopic = "corvane/shop-1/front/plays";

QByteArray Payload(const QByteArray& id, const QByteArray& time, const QByteArray& file,
                   double seconds, const QByteArray& outcome) {
    return QJsonDocument(QJsonObject{{"id", QString(id)},
                                     {"time", QString(time)},
                                     {"file", QString::fromUtf8(file)},
                                     {"length_seconds", seconds},
                                     {"outcome", QString(outcome)}})
        .toJson(QJsonDocument::Compact);
}

PlaysDatabase::Address Sqlite(const QString& path) {
    PlaysDatabase::Address address;
    address.driver = "QSQLITE";
    address.path = path;
    return address;
}

Play MakePlay(const QString& host, const QString& file, const QByteArray& time, double seconds,
              const QByteArray& outcome = "played") {
    static int next = 0;
    const QByteArray id = "p" + QByteArray::number(++next);
    return *Play::Decode("corvane/" + host + "/plays",
                         Payload(id, time, file.toUtf8(), seconds, outcome));
}

struct DecodeRow {
    QString topic;
    QByteArray payload;
    QString fault;  // empty: a play
};

struct ReportRow {
    PlaysDatabase::By by;
    QString from;
    QString to;
    QByteArray csv;
};

struct ArgumentsRow {
    QString command;
    QString arguments;
    QString fault;   // empty: accepted
    QString broker;  // host:port, when accepted
};

}  // namespace

Q_DECLARE_METATYPE(DecodeRow)
Q_DECLARE_METATYPE(ReportRow)
Q_DECLARE_METATYPE(ArgumentsRow)

class PlaysTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Plays on three days, two shops, one outcome not counted, one name that needs quoting.
    PlaysDatabase Filled() {
        const PlaysDatabase::Address address = Sqlite(dir_.filePath("plays.sqlite"));
        QFile::remove(address.path);
        PlaysDatabase db(address);
        if (!db.Open())
            qFatal("%s", qPrintable(db.Error()));
        const QList<Play> plays{
            MakePlay("a/front", "Sale, \"now\".mp3", "2026-12-01T23:30:00-05:00", 10.005),
            MakePlay("a/front", "b.mp3", "2026-12-02T00:10:00+01:00", 2.5),
            MakePlay("b/back", "b.mp3", "2026-12-02T09:00:00+01:00", 2.5),
            MakePlay("b/back", "b.mp3", "2026-12-02T09:05:00+01:00", 1.25, "cut short"),
            MakePlay("b/back", "Z.mp3", "2026-12-03T09:00:00+01:00", 4),
            MakePlay("b/back", "\u00e9t\u00e9.mp3", "2026-12-03T10:00:00+01:00", 4),
        };
        if (db.Store(plays) != plays.size())
            qFatal("%s", qPrintable(db.Error()));
        return PlaysDatabase(address);
    }

private slots:
    // The player's own line, as it sends it, is a play here, with its own day kept.
    void decodesWhatThePlayerSends() {
        const Scheduler::MessagePlay sent{
            QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58), Qt::OffsetFromUTC, -5 * 3600),
            "/m/Closing, soon.mp3", 12345, Scheduler::Outcome::CutShort};
        const auto play = Play::Decode(kTopic, Fleet::PlayLine("the-id", sent));
        QVERIFY(play);
        QCOMPARE(
            play->id + '|' + play->host + '|' + play->zone + '|' + play->file + '|' + play->outcome,
            QString("the-id|shop-1|front|Closing, soon.mp3|cut short"));
        QCOMPARE(play->time, sent.start);
        QCOMPARE(play->localDate, QDate(2026, 12, 31));
        QCOMPARE(play->lengthSeconds, 12.34);
    }

    void rejects_data() {
        QTest::addColumn<DecodeRow>("r");
        const QByteArray good = Payload("x", "2026-12-01T10:00:00+01:00", "a.mp3", 3, "played");
        // clang-format off
        QTest::newRow("a play") << DecodeRow{kTopic, good, {}};
        QTest::newRow("in UTC") << DecodeRow{kTopic, Payload("x", "2026-12-01T10:00:00Z", "a", 3, "missed"), {}};
        QTest::newRow("no zone in the topic") << DecodeRow{"corvane/plays", good, "topic"};
        QTest::newRow("another topic") << DecodeRow{"corvane/a/b/state", good, "topic"};
        QTest::newRow("not JSON") << DecodeRow{kTopic, "played", "JSON"};
        QTest::newRow("an array") << DecodeRow{kTopic, "[" + good + "]", "JSON"};
        QTest::newRow("no id") << DecodeRow{kTopic, Payload("", "2026-12-01T10:00:00Z", "a", 3, "played"), "id"};
        QTest::newRow("a time without offset") << DecodeRow{kTopic, Payload("x", "2026-12-01T10:00:00", "a", 3, "played"), "time"};
        QTest::newRow("no such day") << DecodeRow{kTopic, Payload("x", "2026-02-30T10:00:00Z", "a", 3, "played"), "time"};
        QTest::newRow("a negative length") << DecodeRow{kTopic, Payload("x", "2026-12-01T10:00:00Z", "a", -1, "played"), "length"};
        QTest::newRow("a length as text") << DecodeRow{kTopic, QByteArray(good).replace(":3,", ":\"3\","), "length"};
        QTest::newRow("no outcome") << DecodeRow{kTopic, Payload("x", "2026-12-01T10:00:00Z", "a", 3, ""), "outcome"};
        QTest::newRow("too large") << DecodeRow{kTopic, good + QByteArray(Play::kLargestPayload, ' '), "large"};
        // clang-format on
    }
    void rejects() {
        QFETCH(DecodeRow, r);
        QString fault;
        const bool decoded = Play::Decode(r.topic, r.payload, &fault).has_value();
        QCOMPARE(decoded, r.fault.isEmpty());
        QVERIFY2(r.fault.isEmpty() || fault.contains(r.fault), qPrintable(fault));
    }

    // A play received again, in the same batch or a later one, is there once.
    void storesEachPlayOnce() {
        PlaysDatabase db(Sqlite(dir_.filePath("once.sqlite")));
        QVERIFY2(db.Open(), qPrintable(db.Error()));
        const Play a = MakePlay("a/front", "a.mp3", "2026-12-01T10:00:00Z", 1);
        const Play b = MakePlay("a/front", "b.mp3", "2026-12-01T10:00:00Z", 2);
        QCOMPARE(db.Store({a, a}), 1);
        QCOMPARE(db.Store({a, b}), 1);
        const auto counts =
            db.Report(PlaysDatabase::By::Zone, QDate(2026, 12, 1), QDate(2026, 12, 1));
        QVERIFY(counts && counts->size() == 1);
        QCOMPARE(counts->first().plays, 2);
        QCOMPARE(counts->first().seconds, 3.0);
    }

    // A file that a newer collector has made is not written by this one.
    void refusesANewerSchema() {
        const PlaysDatabase::Address address = Sqlite(dir_.filePath("newer.sqlite"));
        {
            PlaysDatabase db(address);
            QVERIFY(db.Open());
        }
        QProcess::execute("sqlite3", {address.path, "INSERT INTO schema_version VALUES (99)"});
        PlaysDatabase db(address);
        QVERIFY(!db.Open());
        QVERIFY2(db.Error().contains("newer"), qPrintable(db.Error()));
        PlaysDatabase missing(Sqlite(dir_.filePath("none.sqlite")));
        QVERIFY(!missing.Open(false) && !QFile::exists(dir_.filePath("none.sqlite")));
    }

    void reports_data() {
        QTest::addColumn<ReportRow>("r");
        using By = PlaysDatabase::By;
        // clang-format off
        QTest::newRow("by file, bytes' order") << ReportRow{By::File, "2026-12-01", "2026-12-03",
            "key,plays,seconds\n\"Sale, \"\"now\"\".mp3\",1,10.01\nZ.mp3,1,4.00\nb.mp3,2,5.00\n\xc3\xa9t\xc3\xa9.mp3,1,4.00\n"};
        QTest::newRow("by zone") << ReportRow{By::Zone, "2026-12-01", "2026-12-03",
            "key,plays,seconds\na/front,2,12.51\nb/back,3,10.50\n"};
        QTest::newRow("by the player's own day") << ReportRow{By::Day, "2026-12-01", "2026-12-02",
            "key,plays,seconds\n2026-12-01,1,10.01\n2026-12-02,2,5.00\n"};
        QTest::newRow("a day without plays") << ReportRow{By::Day, "2026-11-30", "2026-11-30",
            "key,plays,seconds\n"};
        // clang-format on
    }
    void reports() {
        QFETCH(ReportRow, r);
        PlaysDatabase db = Filled();
        QVERIFY2(db.Open(false), qPrintable(db.Error()));
        const auto counts = db.Report(r.by, QDate::fromString(r.from, Qt::ISODate),
                                      QDate::fromString(r.to, Qt::ISODate));
        QVERIFY2(counts, qPrintable(db.Error()));
        QCOMPARE(Report::Csv(*counts), r.csv);
    }

    // One page that asks for nothing else: no script, no address but the SVG namespace, every
    // name escaped.
    void htmlStandsAlone() {
        const QList<PlaysDatabase::Count> counts{{"<b>&.mp3", 3, 30}, {"x.mp3", 1, 5}};
        const QByteArray html = Report::Html(
            {PlaysDatabase::By::File, QDate(2026, 12, 1), QDate(2026, 12, 31)}, counts);
        QVERIFY(!html.contains("<script") && !html.contains("<b>&") &&
                html.contains("&lt;b&gt;&amp;"));
        QCOMPARE(html.count("http"), 1);
        QCOMPARE(html.count("<rect"), 2);
        QVERIFY(html.contains("viewport"));
    }

    void arguments_data() {
        QTest::addColumn<ArgumentsRow>("r");
        // clang-format off
        QTest::newRow("the default port") << ArgumentsRow{"collect", "--broker example.org", {}, "example.org:1883"};
        QTest::newRow("TLS's port") << ArgumentsRow{"collect", "--broker example.org --tls", {}, "example.org:8883"};
        QTest::newRow("IPv6") << ArgumentsRow{"collect", "--broker [::1]:1884", {}, "::1:1884"};
        QTest::newRow("no broker") << ArgumentsRow{"collect", "--database sqlite:x", "--broker", {}};
        QTest::newRow("a port too large") << ArgumentsRow{"collect", "--broker h:65536", "--broker", {}};
        QTest::newRow("a password without user") << ArgumentsRow{"collect", "--broker h --password p", "--user", {}};
        QTest::newRow("both passwords") << ArgumentsRow{"collect", "--broker h --user u --password p --password-file f", "exclude", {}};
        QTest::newRow("a database that is neither") << ArgumentsRow{"collect", "--broker h --database mysql://x/y", "neither", {}};
        QTest::newRow("PostgreSQL without a database") << ArgumentsRow{"collect", "--broker h --database postgresql://u@h/", "names no database", {}};
        QTest::newRow("a report") << ArgumentsRow{"report", "--from 2026-12-01 --to 2026-12-01 --by day --format html", {}, {}};
        QTest::newRow("days the wrong way") << ArgumentsRow{"report", "--from 2026-12-02 --to 2026-12-01 --by day", "after", {}};
        QTest::newRow("no such day") << ArgumentsRow{"report", "--from 2026-13-01 --to 2026-12-01 --by day", "--from", {}};
        QTest::newRow("by what") << ArgumentsRow{"report", "--from 2026-12-01 --to 2026-12-01 --by shop", "--by", {}};
        QTest::newRow("a value missing") << ArgumentsRow{"report", "--from 2026-12-01 --to", "--to needs a value", {}};
        QTest::newRow("an option of the other command") << ArgumentsRow{"report", "--broker h", "not an option", {}};
        // clang-format on
    }
    void arguments() {
        QFETCH(ArgumentsRow, r);
        const QStringList arguments = QProcess::splitCommand(r.arguments);
        QString fault;
        QString broker;
        bool accepted = false;
        if (r.command == "collect") {
            const auto collect = CommandLine::ParseCollect(arguments, &fault);
            accepted = collect.has_value();
            if (collect)
                broker = collect->broker.host + ':' + QString::number(collect->broker.port);
        } else {
            accepted = CommandLine::ParseReport(arguments, &fault).has_value();
        }
        QCOMPARE(accepted, r.fault.isEmpty());
        QVERIFY2(fault.contains(r.fault), qPrintable(fault));
        QCOMPARE(broker, r.broker);
    }

    // A PostgreSQL address as a chain's office writes it, its socket folder included.
    void postgresqlAddress() {
        QString fault;
        const auto tcp =
            PlaysDatabase::Parse("postgresql://office:p%40ss@db.example.org:5433/plays", &fault);
        QVERIFY(tcp);
        QCOMPARE(QStringList({tcp->driver, tcp->user, tcp->password, tcp->host,
                              QString::number(tcp->port), tcp->database}),
                 QStringList({"QPSQL", "office", "p@ss", "db.example.org", "5433", "plays"}));
        const auto socket =
            PlaysDatabase::Parse("postgresql://office@/plays?host=/run/postgresql", &fault);
        QVERIFY(socket);
        QCOMPARE(socket->host + ' ' + socket->database, QString("/run/postgresql plays"));
    }
};

QTEST_GUILESS_MAIN(PlaysTest)
#include "tst_plays.moc"
