#include "plays/CommandLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSysInfo>

namespace {

// --name value pairs and lone --flags; nullopt for anything else.
using Options = QHash<QString, QString>;

std::optional<Options> Split(const QStringList& arguments, const QStringList& flags,
                             const QStringList& valued, QString* fault) {
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (flags.contains(argument)) {
            options.insert(argument, QString());
        } else if (valued.contains(argument) && i + 1 < arguments.size()) {
            options.insert(argument, arguments[++i]);
        } else {
            *fault = valued.contains(argument)
                         ? QStringLiteral("%1 needs a value").arg(argument)
                         : QStringLiteral("%1 is not an option here").arg(argument);
            return std::nullopt;
        }
    }
    return options;
}

std::optional<PlaysDatabase::Address> Database(const Options& options, QString* fault) {
    return PlaysDatabase::Parse(
        options.value(QStringLiteral("--database"), PlaysDatabase::DefaultUrl()), fault);
}

bool Password(const Options& options, MqttClient::Settings* broker, QString* fault) {
    if (options.contains(QStringLiteral("--password-file"))) {
        QFile file(options.value(QStringLiteral("--password-file")));
        if (!file.open(QIODevice::ReadOnly)) {
            *fault = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        // Its first line, as `echo secret > file` writes it.
        broker->password = QString::fromUtf8(file.readLine(4096)).remove(u'\n').remove(u'\r');
    } else {
        broker->password = options.value(QStringLiteral("--password"));
    }
    return true;
}

std::optional<QDate> Day(const Options& options, const QString& name, QString* fault) {
    const QString text = options.value(name);
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) {
        *fault = QStringLiteral("%1 needs a day as YYYY-MM-DD").arg(name);
        return std::nullopt;
    }
    return day;
}

}  // namespace

// The synopsis is the same in every language; what it means is told in the system's.
QString CommandLine::Usage() {
    return QCoreApplication::translate("corvane-plays", "Usage:") +
           QStringLiteral(
               "\n"
               "  corvane-plays collect --broker HOST[:PORT] [--user U --password P | "
               "--password-file F]\n"
               "                        [--tls [--ca FILE]] [--topic 'corvane/+/+/plays']\n"
               "                        [--database URL] [--client-id ID]\n"
               "  corvane-plays report [--database URL] --from YYYY-MM-DD --to YYYY-MM-DD\n"
               "                       --by file|zone|day [--format csv|html] [--out FILE]\n"
               "\n") +
           QCoreApplication::translate(
               "corvane-plays",
               "collect  stores every play the players publish, each once, until ended\n"
               "report   counts the announcements played to their end, by file, zone or day\n"
               "\n"
               "URL      sqlite:PATH (by default ~/.local/share/corvane/plays.sqlite),\n"
               "         postgresql://USER[:PASSWORD]@HOST[:PORT]/DB or\n"
               "         postgresql://USER@/DB?host=/socket/folder\n");
}

bool CommandLine::ParseBroker(const QString& text, bool tls, MqttClient::Settings* broker) {
    QString host = text;
    QString port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0 || (close + 1 < text.size() && text.at(close + 1) != u':')) {
            return false;
        }
        host = text.mid(1, close - 1);
        port = text.mid(close + 2);
    } else if (text.count(u':') == 1) {
        host = text.section(u':', 0, 0);
        port = text.section(u':', 1);
    }
    bool ok = true;
    const uint number = port.isEmpty() ? (tls ? 8883U : 1883U) : port.toUInt(&ok);
    if (host.isEmpty() || !ok || number == 0 || number > 65535) {
        return false;
    }
    broker->host = host;
    broker->port = static_cast<quint16>(number);
    return true;
}

std::optional<CommandLine::Collect> CommandLine::ParseCollect(const QStringList& arguments,
                                                              QString* fault) {
    const std::optional<Options> options =
        Split(arguments, {QStringLiteral("--tls")},
              {QStringLiteral("--broker"), QStringLiteral("--user"), QStringLiteral("--password"),
               QStringLiteral("--password-file"), QStringLiteral("--ca"), QStringLiteral("--topic"),
               QStringLiteral("--database"), QStringLiteral("--client-id")},
              fault);
    if (!options) {
        return std::nullopt;
    }
    Collect collect;
    collect.broker.tls = options->contains(QStringLiteral("--tls"));
    collect.broker.caFile = options->value(QStringLiteral("--ca"));
    collect.broker.user = options->value(QStringLiteral("--user"));
    collect.broker.clientId =
        options->value(QStringLiteral("--client-id"),
                       QStringLiteral("corvane-plays-") + QSysInfo::machineHostName());
    collect.topic = options->value(QStringLiteral("--topic"), QLatin1String(kDefaultTopic));
    if (!ParseBroker(options->value(QStringLiteral("--broker")), collect.broker.tls,
                     &collect.broker)) {
        *fault = QStringLiteral("--broker needs HOST or HOST:PORT");
        return std::nullopt;
    }
    const bool password = options->contains(QStringLiteral("--password")) ||
                          options->contains(QStringLiteral("--password-file"));
    if (options->contains(QStringLiteral("--password")) &&
        options->contains(QStringLiteral("--password-file"))) {
        *fault = QStringLiteral("--password and --password-file exclude each other");
        return std::nullopt;
    }
    if ((password && collect.broker.user.isEmpty()) || collect.topic.isEmpty() ||
        collect.broker.clientId.isEmpty() ||
        (!collect.broker.caFile.isEmpty() && !collect.broker.tls)) {
        *fault = password ? QStringLiteral("a password needs --user")
                          : QStringLiteral("--ca needs --tls, and no value may be empty");
        return std::nullopt;
    }
    std::optional<PlaysDatabase::Address> database = Database(*options, fault);
    if (!database || !Password(*options, &collect.broker, fault)) {
        return std::nullopt;
    }
    collect.database = *database;
    return collect;
}

std::optional<CommandLine::Report> CommandLine::ParseReport(const QStringList& arguments,
                                                            QString* fault) {
    const std::optional<Options> options =
        Split(arguments, {},
              {QStringLiteral("--database"), QStringLiteral("--from"), QStringLiteral("--to"),
               QStringLiteral("--by"), QStringLiteral("--format"), QStringLiteral("--out")},
              fault);
    if (!options) {
        return std::nullopt;
    }
    Report report;
    const std::optional<QDate> from = Day(*options, QStringLiteral("--from"), fault);
    const std::optional<QDate> to = from ? Day(*options, QStringLiteral("--to"), fault) : from;
    if (!to) {
        return std::nullopt;
    }
    report.from = *from;
    report.to = *to;
    const QString by = options->value(QStringLiteral("--by"));
    const QString format = options->value(QStringLiteral("--format"), QStringLiteral("csv"));
    if (by != u"file" && by != u"zone" && by != u"day") {
        *fault = QStringLiteral("--by needs file, zone or day");
        return std::nullopt;
    }
    if (format != u"csv" && format != u"html") {
        *fault = QStringLiteral("--format needs csv or html");
        return std::nullopt;
    }
    if (report.from > report.to) {
        *fault = QStringLiteral("--from is after --to");
        return std::nullopt;
    }
    report.by = by == u"file"   ? PlaysDatabase::By::File
                : by == u"zone" ? PlaysDatabase::By::Zone
                                : PlaysDatabase::By::Day;
    report.html = format == u"html";
    report.out = options->value(QStringLiteral("--out"));
    std::optional<PlaysDatabase::Address> database = Database(*options, fault);
    if (!database) {
        return std::nullopt;
    }
    report.database = *database;
    return report;
}
