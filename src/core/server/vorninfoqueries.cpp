/*
 * Answers a script's query word with a QVariant. answer() tries singleKey, which looks in a table
 * of build constants, then among a few case-tolerant keys, then in a hash of functions; a word
 * none of them knows goes to VornCompositeQueries. The functions read the posts, listeners,
 * cookies and plugins in m_parts at the moment of the call. Those that take a structured flag
 * build a map and a text side by side and return one of the two. In such a map the entries stand
 * under the keys "0", "1" and so on beside "length", so a script can walk it like an array.
 */
#include "vorninfoqueries.h"

#include <QDateTime>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QPluginLoader>
#include <QScriptEngine>
#include <QSslSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include "plugin_base.h"
#include "vorncompositequeries.h"
#include "vornhttpconnection.h"
#include "vornpost.h"
#include "vornprocess.h"
#include "vornscripttext.h"
#include "vornserialqueries.h"
#include "vornserverparts.h"
#include "vorntextfunctions.h"
#include "vornversion.h"

namespace {

// This text feeds keyList() alone; the answers come from constantKey and singleKey, so a new key
// needs an entry in both places to be listed and answered. Adjacent literals are joined, so a line
// that is followed by another ends in a space, which keeps two keys from running together.
const char kKeys[] =
    "ask args bin brand buildArch connections cookies dom vorn_runTime vorn_upTime vorn_ver vorn_verFull "
    "vorn_build_time vorn_verShort vorn_ver_major vorn_ver_minor vorn_version vorn_toolchane vorn_svn vorn_svn_date "
    "posts postName posts_count plugins qt_ver qt_verShort qt_builder open_tcp open_udp cpu_count scripts serials "
    "serials_info serials_info_all applicationName organizationName organizationDomain mime_location "
    "serials_info_ext vars system_info date time datetime web debug ifaces";
const char* const kCompositeKeys[] = {"'funcUpdateLog #'", "'ls sname'", "profiler postName #sort"};
const char kTimeFormat[] = "yyyy-MM-ddThh:mm:ss";
constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 9;
// The layout of QT_VERSION_CHECK, one byte for each part: 5.15.8 gives 0x050F08, or 331528.
// Numbers in this form compare in version order, which the dotted text does not.
constexpr int kQtVersionInt = (5 << 16) | (15 << 8) | 8;
// Bits of QNetworkInterface::InterfaceFlags: an interface has to be up, running and able to
// multicast to be listed.
constexpr int kInterfaceFlags = 0x1 | 0x2 | 0x20;
// Loopback and point-to-point interfaces; one of the two bits is enough to leave an interface out.
constexpr int kExcludedFlags = 0x8 | 0x10;

QVariantMap lengthMap(int length)
{
    return QVariantMap{{QStringLiteral("length"), length}};
}

// Local time, read anew at each call, so a script that asks for date and time separately can get
// them from two sides of midnight; datetime takes both from one reading.
QVariant nowText(const char* format)
{
    return QDateTime::currentDateTime().toString(QLatin1String(format));
}

// Each generic data folder once, sorted, whether it exists or not.
QVariant mimeLocations()
{
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    std::sort(dirs.begin(), dirs.end());
    QStringList paths;
    for (const QString& dir : dirs) {
        // absolutePath() leaves symbolic links unresolved, so two folders count as the same one
        // only when their paths are spelled alike.
        const QString path = QDir(dir).absolutePath() + QStringLiteral("/mime/packages");
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

// Takes milliseconds since the epoch and drops the fraction of a second; in UTC, 1500 reads
// 1970-01-01T00:00:01.
QString localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QLatin1String(kTimeFormat));
}

} // namespace

// The parts are held by reference and the owner as a bare pointer, so both must outlive this
// object.
VornInfoQueries::VornInfoQueries(QObject* owner, VornServerParts& parts)
    : m_owner(owner), m_parts(parts)
{
}

QString VornInfoQueries::keyList()
{
    // Sorting goes by character code, so capitals come before small letters. The composite forms
    // are appended after the sort to stay at the end; they contain spaces themselves, so splitting
    // the result at spaces does not give them back whole.
    QStringList keys = QString::fromLatin1(kKeys).split(QLatin1Char(' '));
    std::sort(keys.begin(), keys.end());
    for (const char* composite : kCompositeKeys)
        keys << QLatin1String(composite);
    return keys.join(QLatin1Char(' '));
}

QVariant VornInfoQueries::answer(const QString& ask, QObject* engineObject)
{
    // The cast gives null for a null pointer and for an object of another class. Nothing else
    // about the caller matters: with null here, the keys of two forms answer with their text.
    auto* engine = qobject_cast<QScriptEngine*>(engineObject);
    QVariant result;
    if (singleKey(ask, engine, &result))
        return result;
    return VornCompositeQueries(m_owner, m_parts.posts, m_parts.specialFiles).answer(ask, engine);
}

// The match is exact, case included, and *result is written on a hit only, so the caller can go on
// with it untouched after a miss.
bool VornInfoQueries::constantKey(const QString& ask, QVariant* result) const
{
    // Built at the first call and shared by all instances from then on, so only values that stay
    // fixed for the life of the process belong here. The short versions drop the dots: "5.15.8"
    // would become the number 5158 for qt_verShort, while vorn_verShort remains a text. The
    // revision date is what follows the first space of the stamp: "a b c" would give "b c".
    static const QMap<QString, QVariant> constants{
        {QStringLiteral("bin"), QStringLiteral("VornGui")},
        {QStringLiteral("brand"), QStringLiteral("Vorn")},
        {QStringLiteral("vorn_brand"), QStringLiteral("Vorn")},
        {QStringLiteral("buildArch"), QStringLiteral(VORN_BUILD_ARCH)},
        {QStringLiteral("qt_ver"), QStringLiteral(VORN_QT_VERSION)},
        {QStringLiteral("qt_verInt"), kQtVersionInt},
        {QStringLiteral("qt_verShort"), QString::fromLatin1(VORN_QT_VERSION).remove(QLatin1Char('.')).toInt()},
        {QStringLiteral("qt_builder"), QStringLiteral(VORN_COMPILER_TAG)},
        {QStringLiteral("vorn_svn"), QString::fromLatin1(VORN_REVISION).toInt()},
        {QStringLiteral("vorn_svn_date"), QString::fromLatin1(VORN_REVISION_STAMP).section(QLatin1Char(' '), 1)},
        {QStringLiteral("vorn_toolchane"), QStringLiteral(VORN_TOOLCHAIN)},
        {QStringLiteral("vorn_ver"), QStringLiteral(VORN_VERSION)},
        {QStringLiteral("vorn_verFull"), QStringLiteral(VORN_PRODUCT " v." VORN_VERSION)},
        {QStringLiteral("vorn_verShort"), QString::fromLatin1(VORN_VERSION).remove(QLatin1Char('.'))},
        {QStringLiteral("vorn_ver_major"), kVersionMajor},
        {QStringLiteral("vorn_ver_minor"), kVersionMinor},
        {QStringLiteral("vorn_version"), QStringLiteral("%1 v.%2 (qt%3.%4.%5)")
                                             .arg(QStringLiteral(VORN_PRODUCT), QStringLiteral(VORN_VERSION),
                                                  QStringLiteral(VORN_QT_TAG), QStringLiteral(VORN_COMPILER_TAG),
                                                  QStringLiteral(VORN_BUILD_ARCH))},
        {QStringLiteral("web"), QStringLiteral("webengine")},
        {QStringLiteral("debug"), false},
    };
    const auto it = constants.constFind(ask);
    if (it == constants.constEnd())
        return false;
    *result = *it;
    return true;
}

// Keys whose answer depends on the caller's form, or on nothing but the
// moment; the case-tolerant keys are matched before.
bool VornInfoQueries::singleKey(const QString& ask, QScriptEngine* engine, QVariant* result)
{
    if (constantKey(ask, result))
        return true;
    const QString lower = ask.toLower();
    // The first letter must be small while the others may be of either case: "pPid" is matched
    // here, but "Ppid" goes on to the table below.
    if (!ask.isEmpty() && ask.at(0).isLower()) {
        // A plain false is an answer too: it keeps these three words from going on to the
        // composite queries.
        if (lower == QLatin1String("ppid") || lower == QLatin1String("ppath") || lower == QLatin1String("pfull")) {
            *result = false;
            return true;
        }
        // Outside a service the answer is the bool false instead of an empty text, so a script can
        // test for it directly.
        if (lower == QLatin1String("servicename")) {
            *result = VornProcess::isService() ? QVariant(VornProcess::appOrServiceName()) : QVariant(false);
            return true;
        }
    }
    using Answer = QVariant (*)(VornInfoQueries*, bool structured);
    // Lambdas that capture nothing convert to plain function pointers, which lets the table be
    // static although the answers need an object: it is passed in as q at each call. A captured
    // this would go stale, as the table outlives the instance that first filled it. Entries that
    // name the second parameter have two forms; the others answer alike with and without an
    // engine.
    static const QHash<QString, Answer> answers{
        {QStringLiteral("ask"), [](VornInfoQueries*, bool) { return QVariant(keyList()); }},
        {QStringLiteral("applicationName"), [](VornInfoQueries*, bool) { return QVariant(QCoreApplication::applicationName()); }},
        {QStringLiteral("args"), [](VornInfoQueries*, bool) { return QVariant(QCoreApplication::arguments().mid(1)); }},
        {QStringLiteral("baudRates"), [](VornInfoQueries*, bool) { return VornSerialQueries::baudRates(); }},
        {QStringLiteral("cpu_count"), [](VornInfoQueries*, bool) { return QVariant(QThread::idealThreadCount()); }},
        {QStringLiteral("date"), [](VornInfoQueries*, bool) { return nowText("yyyy-MM-dd"); }},
        {QStringLiteral("datetime"), [](VornInfoQueries*, bool) { return nowText("yyyy-MM-dd-hh:mm:ss.zzz"); }},
        {QStringLiteral("time"), [](VornInfoQueries*, bool) { return nowText("hh:mm:ss.zzz"); }},
        {QStringLiteral("dom"), [](VornInfoQueries* q, bool) { return QVariant(q->m_parts.config.dump()); }},
        {QStringLiteral("ifaces"), [](VornInfoQueries* q, bool) { return q->interfacesInfo(); }},
        {QStringLiteral("mime_location"), [](VornInfoQueries*, bool) { return mimeLocations(); }},
        {QStringLiteral("open_tcp"), [](VornInfoQueries* q, bool) { return portsInfo(q->m_parts.listeners.tcpPorts()); }},
        {QStringLiteral("open_udp"), [](VornInfoQueries* q, bool) { return portsInfo(q->m_parts.listeners.udpPorts()); }},
        {QStringLiteral("organizationName"), [](VornInfoQueries*, bool) { return QVariant(QCoreApplication::organizationName()); }},
        {QStringLiteral("organizationDomain"),
         [](VornInfoQueries*, bool) { return QVariant(QCoreApplication::organizationDomain()); }},
        {QStringLiteral("postName"), [](VornInfoQueries* q, bool) { return QVariant(q->postNameRunning()); }},
        {QStringLiteral("posts_count"), [](VornInfoQueries* q, bool) { return QVariant(QString::number(q->m_parts.posts.count())); }},
        {QStringLiteral("scripts"), [](VornInfoQueries* q, bool) { return q->scriptsInfo(); }},
        {QStringLiteral("serials_info"), [](VornInfoQueries*, bool) { return VornSerialQueries::inUseDescribed(); }},
        {QStringLiteral("serials_info_ext"), [](VornInfoQueries*, bool) { return VornSerialQueries::systemPorts(true); }},
        {QStringLiteral("serials_info_all"), [](VornInfoQueries*, bool) { return VornSerialQueries::systemPorts(false); }},
        {QStringLiteral("system_info"), [](VornInfoQueries* q, bool) { return q->systemInfo(); }},
        {QStringLiteral("vorn_build_time"), [](VornInfoQueries*, bool) { return QVariant(VornProcess::buildDateTime()); }},
        {QStringLiteral("vorn_runTime"),
         [](VornInfoQueries*, bool) { return QVariant(VornProcess::startTime().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"))); }},
        {QStringLiteral("vorn_upTime"),
         [](VornInfoQueries*, bool) {
             const uint seconds = uint(VornProcess::startTime().secsTo(QDateTime::currentDateTime()));
             return QVariant(VornTextFunctions::upTime(seconds, false));
         }},
        {QStringLiteral("connections"), [](VornInfoQueries* q, bool structured) { return q->connectionsInfo(structured); }},
        {QStringLiteral("cookies"), [](VornInfoQueries* q, bool structured) { return q->recordsInfo(true, structured); }},
        {QStringLiteral("vars"), [](VornInfoQueries* q, bool structured) { return q->recordsInfo(false, structured); }},
        {QStringLiteral("plugins"), [](VornInfoQueries* q, bool structured) { return q->pluginsInfo(structured); }},
        {QStringLiteral("posts"), [](VornInfoQueries* q, bool structured) { return q->postsInfo(structured); }},
        {QStringLiteral("serials"), [](VornInfoQueries*, bool structured) { return VornSerialQueries::inUse(structured); }},
    };
    // For an unknown key value() gives a null function pointer, and the false returned then sends
    // the word on to the composite queries.
    const Answer answer = answers.value(ask);
    if (!answer)
        return false;
    *result = answer(this, engine != nullptr);
    return true;
}

// Looks for the first post, in forward order, that is evaluating a script at this moment. The
// visitor returns true to go on and false once it has a name; the name stays empty when no post is
// evaluating.
QString VornInfoQueries::postNameRunning()
{
    QString name;
    m_parts.posts.forEachLive(VornPostRegistry::Order::Forward, [&name](VornPost* post) {
        if (!post->isEvaluating())
            return true;
        name = post->objectName();
        return false;
    });
    return name;
}

// Ports 80 and 443 become {"length": 2, "0": 80, "1": 443}; an empty list gives a map with length
// 0 alone.
QVariant VornInfoQueries::portsInfo(const QList<quint16>& ports)
{
    QVariantMap map = lengthMap(ports.size());
    for (int i = 0; i < ports.size(); ++i)
        map.insert(QString::number(i), int(ports.at(i)));
    return map;
}

QVariant VornInfoQueries::scriptsInfo()
{
    QStringList texts;
    m_parts.posts.forEachLive(VornPostRegistry::Order::Forward, [&texts](VornPost* post) {
        const QVariant answer = post->info(QStringLiteral("scripts"));
        // A post whose answer is no list is passed over entirely, so its folders are not added
        // either.
        if (answer.userType() != QMetaType::QVariantList && answer.userType() != QMetaType::QStringList)
            return true;
        for (const QVariant& script : answer.toList()) {
            // Tested against what earlier posts have added as well, so a script shared by several
            // posts appears once.
            if (!texts.contains(script.toString()))
                texts << script.toString();
        }
        // The folders go in as one text among the script names and are sorted along with them, so
        // a caller has to tell the two apart by their content.
        if (!texts.contains(post->defDirs()))
            texts << post->defDirs();
        return true;
    });
    std::sort(texts.begin(), texts.end());
    return texts;
}

QVariant VornInfoQueries::postsInfo(bool structured)
{
    QVariantMap map = lengthMap(m_parts.posts.count());
    QStringList entries;
    // The counters are matched to the posts by their place in the forward walk, not by name. A
    // position beyond the end of the list reads as 0 through value().
    const QList<int>& counters = VornPostRegistry::restartCounters();
    int position = 0;
    m_parts.posts.forEachLive(VornPostRegistry::Order::Forward, [&](VornPost* post) {
        // This entry serves both forms: it goes into the map as it is, and the text is made from
        // its values, so a changed value shows up in both.
        const QVariantMap entry{
            {QStringLiteral("cnt"), counters.value(position)},
            {QStringLiteral("debug"), post->isDebugging() ? 1 : 0},
            {QStringLiteral("profiling"), post->isProfiling()},
            {QStringLiteral("desc"), post->property(QStringLiteral("description"))},
            {QStringLiteral("name"), post->objectName()},
            {QStringLiteral("run"), post->info(QStringLiteral("timeStart"))},
            {QStringLiteral("up"), post->info(QStringLiteral("timeWorkStr"))},
            {QStringLiteral("dir"), post->defDirs()},
        };
        map.insert(QString::number(position), entry);
        QStringList fields;
        // The map sorts its keys, so this list is what fixes the order of the fields in the text.
        // It also leaves out "dir", which the structured form alone carries; a new field has to be
        // named here to reach the text.
        for (const char* key : {"cnt", "debug", "profiling", "desc", "name", "run", "up"}) {
            const QVariant value = entry.value(QLatin1String(key));
            // QVariant would write a bool as "true" or "false"; here it becomes 1 or 0, the form
            // "debug" already has as an int.
            const QString text = value.userType() == QMetaType::Bool ? QString::number(value.toBool() ? 1 : 0)
                                                                      : value.toString();
            fields << QStringLiteral("'%1':'%2'").arg(QLatin1String(key), VornScriptText::singleQuotedContent(text));
        }
        // The number goes in first and the joined fields last, so a "%1" inside a description is
        // not taken for a placeholder.
        entries << QStringLiteral("\n'%1':{%2}").arg(position).arg(fields.join(QLatin1Char(',')));
        ++position;
        return true;
    });
    // The text has no outer braces: two posts give '0':{...},'1':{...}, each on a line of its own,
    // and no post gives an empty text.
    return structured ? QVariant(map) : QVariant(entries.join(QLatin1Char(',')));
}

QVariant VornInfoQueries::connectionsInfo(bool structured)
{
    // Taken once, so the length and both forms describe the same set of connections.
    const QList<VornHttpConnection*> connections = m_parts.listeners.liveConnections();
    QVariantMap map = lengthMap(connections.size());
    QStringList rows;
    for (int i = 0; i < connections.size(); ++i) {
        VornHttpConnection* connection = connections.at(i);
        map.insert(QString::number(i), QVariantMap{{QStringLiteral("peerName"), connection->peerName()},
                                                   {QStringLiteral("peerAddress"), connection->peerAddress()},
                                                   {QStringLiteral("peerPort"), connection->peerPort()}});
        // Name and address come from the other side and are quoted for the literal; the port is a
        // number and stands without quotes.
        rows << QStringLiteral("{'peerName':'%1','peerAddress':'%2','peerPort':%3}")
                    .arg(VornScriptText::singleQuotedContent(connection->peerName()),
                         VornScriptText::singleQuotedContent(connection->peerAddress()))
                    .arg(connection->peerPort());
    }
    // The brackets inside parentheses make the text an array expression that can be evaluated;
    // without connections it reads ([]);
    return structured ? QVariant(map) : QVariant(QStringLiteral("([") + rows.join(QLatin1Char(',')) + QStringLiteral("]);"));
}

// Cookies and vars come from the store as the same Records type, so one method serves both keys,
// and a change to the row format reaches both.
QVariant VornInfoQueries::recordsInfo(bool cookies, bool structured)
{
    const VornCookieStore::Records records = cookies ? m_parts.cookies.cookies() : m_parts.cookies.vars();
    QVariantMap map = lengthMap(records.size());
    QStringList rows;
    int n = 0;
    // The records are keyed by name, so n runs beside the iterator to supply the numbered keys of
    // the map.
    for (auto it = records.cbegin(); it != records.cend(); ++it, ++n) {
        map.insert(QString::number(n), QVariantMap{{QStringLiteral("key"), it.key()},
                                                   {QStringLiteral("scriptData"), it->scriptData},
                                                   {QStringLiteral("timeLastUse"), localTime(it->timeLastUse)},
                                                   {QStringLiteral("timeCreate"), localTime(it->timeCreate)}});
        // The map hands out the stored data itself, the text its stringified form. The four texts
        // go in through a single arg() call: in a chain of calls, stored data containing "%3"
        // would be taken for the place of a later argument.
        rows << QStringLiteral("  ['%1', '%2','%3','%4']")
                    .arg(VornScriptText::singleQuotedContent(it.key()),
                         VornScriptText::singleQuotedContent(VornTextFunctions::stringify(it->scriptData, 0)),
                         localTime(it->timeLastUse), localTime(it->timeCreate));
    }
    return structured ? QVariant(map) : QVariant(QStringLiteral("([\n") + rows.join(QStringLiteral(",\n")) + QStringLiteral("\n]);"));
}

QVariant VornInfoQueries::pluginsInfo(bool structured)
{
    const QStringList names = m_parts.plugins.names();
    QVariantMap map = lengthMap(names.size());
    QStringList rows;
    for (int n = 0; n < names.size(); ++n) {
        const QString& name = names.at(n);
        QObject* object = m_parts.plugins.object(name);
        // qobject_cast accepts null, so a plugin without an object, like one that does not
        // implement Plugin_base, ends up with an empty class list instead of a crash.
        const auto* base = qobject_cast<Plugin_base*>(object);
        const QStringList classes = base ? base->scriptConstructorNames() : QStringList();
        QVariantMap entry{{QStringLiteral("key"), name},
                          {QStringLiteral("objectName"), object ? object->objectName() : QString()},
                          {QStringLiteral("fileName"), m_parts.plugins.fileName(name)}};
        QString row = QStringLiteral("  ['%1', '%2', '%3'")
                          .arg(VornScriptText::singleQuotedContent(name),
                               VornScriptText::singleQuotedContent(entry.value(QStringLiteral("objectName")).toString()),
                               VornScriptText::singleQuotedContent(m_parts.plugins.fileName(name)));
        // A plugin with an object gets a fourth item in its row, even if the class list is empty;
        // without one the row ends after three items and the map has no "supportedObjects".
        // Readers can use this to tell the two cases apart. The closing bracket is added after
        // this step for that reason.
        if (object) {
            entry.insert(QStringLiteral("supportedObjects"), classes.join(QStringLiteral(", ")));
            row += QStringLiteral(", '%1'").arg(VornScriptText::singleQuotedContent(classes.join(QLatin1Char(' '))));
        }
        map.insert(QString::number(n), entry);
        rows << row + QLatin1Char(']');
    }
    return structured ? QVariant(map) : QVariant(QStringLiteral("([\n") + rows.join(QStringLiteral(",\n")) + QStringLiteral("\n]);"));
}

QVariant VornInfoQueries::systemInfo() const
{
    // Lower-cased once, then cut at the dots: "A.b.c" gives the name "a", the full name "a.b.c"
    // and the domain "b.c". A name without a dot has an empty domain.
    const QString host = QSysInfo::machineHostName().toLower();
    // The two OpenSSL versions answer different questions: sslLibraryVersion is the library in use
    // at run time, sslLibraryBuildVersion the one Qt was built with. Asking QSslSocket about them
    // makes Qt load the TLS library if that has not happened yet, so this query is not free of
    // side effects.
    return QVariantMap{
        {QStringLiteral("buildAbi"), QSysInfo::buildAbi()},
        {QStringLiteral("buildCpuArch"), QStringLiteral(VORN_BUILD_ARCH)},
        {QStringLiteral("currentCpuArc"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("kernelType"), QSysInfo::kernelType()},
        {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
        {QStringLiteral("prettyProductName"), QSysInfo::prettyProductName()},
        {QStringLiteral("productType"), QSysInfo::productType()},
        {QStringLiteral("productVersion"), QSysInfo::productVersion()},
        {QStringLiteral("machineHostName"), host.section(QLatin1Char('.'), 0, 0)},
        {QStringLiteral("machineHostNameFull"), host},
        {QStringLiteral("machineHostDomain"), host.contains(QLatin1Char('.')) ? host.section(QLatin1Char('.'), 1) : QString()},
        {QStringLiteral("supportsSsl"), QSslSocket::supportsSsl()},
        {QStringLiteral("supportsUUID"), true},
        {QStringLiteral("sslLibraryVersion"), QSslSocket::sslLibraryVersionString()},
        {QStringLiteral("sslLibraryBuildVersion"), QSslSocket::sslLibraryBuildVersionString()},
        {QStringLiteral("sslLibraryVersionNum"), QStringLiteral("0x") + QString::number(QSslSocket::sslLibraryVersionNumber(), 16)},
        {QStringLiteral("sslLibraryBuildVersionNum"),
         QStringLiteral("0x") + QString::number(QSslSocket::sslLibraryBuildVersionNumber(), 16)},
        {QStringLiteral("QScript spec build"), false},
    };
}

QVariant VornInfoQueries::interfacesInfo() const
{
    QVariantList list;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const int flags = int(iface.flags());
        // The wanted bits must all be set, while a single excluded one rules the interface out:
        // 0x27 passes, 0x07 lacks the multicast bit and 0x2B has the loopback bit. Interfaces
        // without a hardware address are left out as well.
        if ((flags & kInterfaceFlags) != kInterfaceFlags || (flags & kExcludedFlags) || iface.hardwareAddress().isEmpty())
            continue;
        QVariantList addresses;
        // An interface that has no address at the moment is still listed, with an empty "all_IP".
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            addresses << QVariantMap{{QStringLiteral("IPv6"), entry.ip().protocol() == QAbstractSocket::IPv6Protocol ? 1 : 0},
                                     {QStringLiteral("ip"), entry.ip().toString()},
                                     {QStringLiteral("netmask"), entry.netmask().toString()}};
        // The flags go out whole, so scripts can test bits that have no field of their own;
        // broadcast, bit 0x4, is also given as 1 or 0.
        list << QVariantMap{{QStringLiteral("name"), iface.humanReadableName()},
                            {QStringLiteral("flags"), flags},
                            {QStringLiteral("fCanBroadcast"), (flags & 0x4) ? 1 : 0},
                            {QStringLiteral("hardwareAddress"), iface.hardwareAddress()},
                            {QStringLiteral("all_IP"), addresses}};
    }
    return list;
}
