/*
 * Gives scripts a file object around one QFile, together with static helpers for paths. open()
 * settles the name and mode on which the later calls depend. Writes of script data are turned into
 * bytes by bytesOf() and stored by writeBytes(); reads pass through readBounded() or
 * readLineBytes(), which limit their volume. The buffer lent out by data() is shared state that
 * many of the other calls empty. Failures show up as a script exception raised through refuse() or
 * just as the return value.
 */
#include "vornfile.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScriptEngine>
#include <QTextCodec>
#include <QTextStream>

#include <limits>

#include "vornblobcopy.h"
#include "vornfilemode.h"
#include "vornlog.h"
#include "vornpaths.h"
#include "vornpost.h"
#include "vornposthost.h"
#include "vorn_sslcrypt.h"
#include "vorntext.h"
#include "vornvaluenesting.h"

namespace {

constexpr int kOpenLevel = 4;
constexpr int kPathLogLevel = 8;
constexpr int kLineChunk = 64;
constexpr quint32 kTempNameMask = 0xFFFFFF;
constexpr quint32 kFullRange = std::numeric_limits<quint32>::max();

bool logged(const char* function, const QString& fileName, bool result)
{
    VLOG_FROM(nullptr, __FILE__, function,
              QStringLiteral("%1 %2").arg(fileName, result ? QStringLiteral("true") : QStringLiteral("false")),
              kPathLogLevel);
    return result;
}

QByteArray encoded(const QString& text, const QString& codecName)
{
    QByteArray bytes;
    QTextStream stream(&bytes, QIODevice::WriteOnly);
    stream.setCodec(codecName.toLatin1().constData());
    stream << text;
    // The stream holds text back in its own buffer, so without the flush the array could be
    // returned incomplete.
    stream.flush();
    return bytes;
}

} // namespace

// The engine becomes the QObject parent and so deletes this object along with itself.
VornFile::VornFile(QObject* server, QObject* post, QScriptEngine* engine)
    : QObject(engine)
    , m_server(server)
    , m_post(post)
{
}

VornFile::~VornFile()
{
    m_file.close();
}

// The constant false lets callers raise the exception and return failure in one statement.
bool VornFile::refuse(const QString& text)
{
    if (auto* post = qobject_cast<VornPost*>(m_post.data()))
        post->throwScript(QScriptValue(text), QScriptContext::SyntaxError);
    return false;
}

QString VornFile::name() const
{
    return m_file.fileName().isEmpty() ? QString() : QFileInfo(m_file).fileName();
}

QString VornFile::absoluteFilePath() const
{
    return m_file.fileName().isEmpty() ? QString() : QFileInfo(m_file).absoluteFilePath();
}

qlonglong VornFile::size() const
{
    // An open file is asked directly; a closed one is looked up on disk by its name, with 0 if it
    // does not exist.
    if (m_file.isOpen())
        return m_file.size();
    const QFileInfo info(m_file);
    return !m_file.fileName().isEmpty() && info.exists() ? info.size() : 0;
}

qlonglong VornFile::pos()
{
    // Even this query empties the buffer, so a pointer obtained from data() shows no bytes
    // afterwards.
    m_buffer.clear();
    return m_file.isOpen() ? m_file.pos() : 0;
}

// Writes at the current position, without the move to the end and the flush that writeBytes()
// performs.
int VornFile::data(QByteArray* arr)
{
    m_buffer.clear();
    if (!arr || !m_file.isOpen())
        return -1;
    return int(m_file.write(*arr));
}

// Reads from the current position to the end. The array belongs to this object, and its content
// lasts only until a call that clears or refills the buffer.
QByteArray* VornFile::data()
{
    m_buffer = readBounded(-1);
    return &m_buffer;
}

// A QFileInfo value is taken once its script type exists; until then a name
// is a text.
QString VornFile::nameOf(const QScriptValue& sname, bool* refused)
{
    const QScriptValue inner = sname.data();
    const QVariant value = inner.isVariant() ? inner.toVariant() : VornValueNesting::shallowVariant(sname);
    *refused = value.userType() != QMetaType::QString;
    if (*refused)
        refuse(VornBlobCopy::noSupported(value));
    return value.toString();
}

bool VornFile::open(QScriptValue sname, QString mode)
{
    bool refused = false;
    QString fileName = nameOf(sname, &refused);
    if (refused)
        return false;
    m_buffer.clear();
    // Closing keeps the file name, which allows an empty name below to reopen the same file.
    m_file.close();
    if (fileName.contains(QLatin1Char('@'))) {
        if (auto* host = dynamic_cast<VornPostHost*>(m_server.data()))
            fileName = host->parseSpecialFileName(fileName);
    }
    if (fileName.isEmpty())
        fileName = m_file.fileName();
    if (fileName.isEmpty())
        return refuse(tr("пустое имя файла не допустимо"));
    VLOG_FROM(parent(), __FILE__, "open", tr("открыть файл '%0'").arg(fileName), kOpenLevel);
    m_file.setFileName(fileName);
    m_mode = mode;
    const VornFileMode wanted = VornFileMode::parse(mode);
    // Tested before opening, because opening for writing could create the missing file.
    if (wanted.mustExist && !m_file.exists())
        return refuse(tr("файл '%0' не существует").arg(fileName));
    if (!m_file.open(wanted.flags))
        return refuse(tr("ошибка открытия %0").arg(fileName));
    // The content is cut only after a successful open, so a refused open leaves it intact.
    if (wanted.truncate)
        m_file.resize(0);
    if (wanted.toEnd)
        m_file.seek(m_file.size());
    return true;
}

void VornFile::flush()
{
    if (!m_file.isOpen())
        return;
    m_buffer.clear();
    m_file.flush();
}

void VornFile::close()
{
    m_buffer.clear();
    if (m_file.isOpen())
        m_file.close();
}

bool VornFile::rename(QString newName)
{
    // QFile closes the file before renaming it, so open() is needed again for further access. An
    // existing target is not overwritten; the result is then false.
    return m_file.isOpen() && m_file.rename(newName);
}

bool VornFile::remove(QString fname)
{
    // An explicit name deletes that file and leaves this object's own file open as it was.
    if (!fname.isEmpty())
        return QFile::remove(fname);
    if (m_file.fileName().isEmpty())
        return refuse(tr("сначало выполните %1").arg(QStringLiteral("open()")));
    if (m_file.isOpen())
        m_file.close();
    return m_file.remove();
}

bool VornFile::seek(qlonglong pos)
{
    if (!m_file.isOpen())
        return false;
    m_buffer.clear();
    return m_file.seek(pos);
}

qint64 VornFile::writeBytes(const QByteArray& bytes)
{
    if (!m_file.isOpen())
        return 0;
    m_buffer.clear();
    // In an append mode each write goes to the end, even after a seek() elsewhere.
    if (m_mode.startsWith(QLatin1Char('a')))
        m_file.seek(m_file.size());
    const qint64 written = m_file.write(bytes);
    m_file.flush();
    return written;
}

// The copier throws at data it cannot take; the File object answers such
// data by its result alone.
bool VornFile::bytesOf(const QScriptValue& data, QByteArray* bytes)
{
    if (VornBlobCopy(bytes).copyFrom(data, true) >= 0)
        return true;
    if (QScriptEngine* engine = data.engine())
        engine->clearExceptions();
    return false;
}

qlonglong VornFile::write(QScriptValue data)
{
    QByteArray bytes;
    return bytesOf(data, &bytes) ? writeBytes(bytes) : -1;
}

qlonglong VornFile::writeConv(QScriptValue data, QString codecName)
{
    QByteArray bytes;
    // The bytes are read as UTF-8 and encoded anew, and the result counts the encoded bytes: an
    // "é" arrives as two bytes and is written as one in ISO-8859-1.
    return bytesOf(data, &bytes) ? writeBytes(encoded(QString::fromUtf8(bytes), codecName)) : -1;
}

QByteArray VornFile::readBounded(qint64 count)
{
    if (!m_file.isOpen())
        return QByteArray();
    // A negative count means everything up to the end, but it is the size of the whole file that
    // is weighed, not the part after the position. A refusal here happens before anything is read,
    // so the position stays.
    const bool refused = count > kReadLimit || (count < 0 && m_file.size() > kReadLimit);
    QByteArray bytes;
    if (!refused)
        bytes = m_file.read(count < 0 ? kReadLimit + 1 : count);
    // A device that tells no size is read one byte past the limit.
    if (refused || bytes.size() > kReadLimit) {
        VLOG_FROM(parent(), __FILE__, "readToArray", tr("ограничение на объем данных"), LogFailure);
        return QByteArray();
    }
    return bytes;
}

QByteArray VornFile::readLineBytes()
{
    QByteArray line;
    // The limit is checked between chunks, so a line that ends within the last chunk may exceed it
    // by up to one chunk.
    while (line.size() <= kReadLimit) {
        const qint64 start = m_file.pos();
        const QByteArray chunk = m_file.read(kLineChunk);
        // At the end of the file, a last line without a line feed is returned as it is.
        if (chunk.isEmpty())
            return line;
        const int feed = chunk.indexOf('\n');
        if (feed >= 0) {
            line += chunk.left(feed + 1);
            // The chunk usually reaches past the line, so the position is set back: from 100 with
            // the feed at index 9, the line takes 10 bytes and the next read starts at 110.
            m_file.seek(start + feed + 1);
            return line;
        }
        line += chunk;
    }
    VLOG_FROM(parent(), __FILE__, "readToArray", tr("ограничение на объем данных"), LogFailure);
    return QByteArray();
}

QString VornFile::recoded(const QString& text, const QString& codecName)
{
    return codecName.isEmpty() ? text : VornText::utf8UpToZero(encoded(text, codecName));
}

QString VornFile::readAllStr(QString codecName)
{
    if (!m_file.isOpen())
        return QString();
    m_buffer.clear();
    // The whole file is read whatever the position was, whereas readLine() goes on from the
    // current one.
    m_file.seek(0);
    return recoded(VornText::utf8UpToZero(readBounded(-1)), codecName);
}

QString VornFile::readLine(QString codecName)
{
    if (!m_file.isOpen())
        return QString();
    return recoded(VornText::utf8UpToZero(readLineBytes()), codecName);
}

QVariant VornFile::readByteArr(qlonglong cntByte)
{
    return readBounded(cntByte);
}

QVariant VornFile::readArr(qlonglong cntByte)
{
    QByteArray bytes = readBounded(cntByte);
    return VornBlobCopy(&bytes).copyOutArr();
}

qlonglong VornFile::readToObj(QObject* object, qlonglong cntBytes)
{
    QByteArray bytes = readBounded(cntBytes);
    VornBlobCopy(&bytes).copyToObj(object);
    // Counts the bytes read from the file, whatever the copier did with them.
    return bytes.size();
}

void VornFile::setWatcher(bool on)
{
    if (!on) {
        clearWatcher();
        return;
    }
    if (m_file.fileName().isEmpty()) {
        refuse(tr("сначало выполните %1").arg(QStringLiteral("open()")));
        return;
    }
    // Replacing the old watcher keeps at most one alive. It watches the name held at this moment,
    // so after opening another file the call has to be repeated.
    clearWatcher();
    m_watcher = new QFileSystemWatcher(this);
    m_watcher->addPath(absoluteFilePath());
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &VornFile::fileChanged);
}

void VornFile::clearWatcher()
{
    if (!m_watcher)
        return;
    // Cut off first, so that taking the watcher down cannot reach scripts as a change of the file.
    disconnect(m_watcher, nullptr, this, nullptr);
    const QStringList files = m_watcher->files();
    if (!files.isEmpty()) {
        VLOG_FROM(parent(), __FILE__, "clearWatcher",
                  tr("отключить наблюдение за %0").arg(files.join(QLatin1Char(' '))), kOpenLevel);
        m_watcher->removePaths(files);
    }
    delete m_watcher;
    m_watcher = nullptr;
}

bool VornFile::exists(QString fileName)
{
    // An empty name is answered with false without asking the file system, but the query is still
    // logged.
    return logged("exists", fileName, !fileName.isEmpty() && QFileInfo::exists(fileName));
}

bool VornFile::isFile(QString fileName)
{
    return logged("isFile", fileName, !fileName.isEmpty() && QFileInfo(fileName).isFile());
}

bool VornFile::isDir(QString fileName)
{
    return logged("isDir", fileName, !fileName.isEmpty() && QFileInfo(fileName).isDir());
}

QString VornFile::suffix(QString fileName)
{
    const QString result = QFileInfo(fileName).suffix();
    VLOG_NS(QStringLiteral("%1 \"%2\"").arg(fileName, result), kPathLogLevel);
    return result;
}

bool VornFile::remFile(QString fileName)
{
    // Unlike remove(), an empty name gives plain false and raises no script exception.
    return !fileName.isEmpty() && QFile::remove(fileName);
}

bool VornFile::mkdir(QString dirName)
{
    // Creates just the last directory, so its parent must exist; mkpath() creates the missing
    // parents too.
    return !dirName.isEmpty() && QDir().mkdir(dirName);
}

bool VornFile::rmdir(QString dirName)
{
    // Removes one directory, which must be empty; rmpath() goes on to its parents as long as they
    // are empty.
    return !dirName.isEmpty() && QDir().rmdir(dirName);
}

bool VornFile::mkpath(QString dirPath)
{
    return !dirPath.isEmpty() && QDir().mkpath(dirPath);
}

bool VornFile::rmpath(QString dirPath)
{
    return !dirPath.isEmpty() && QDir().rmpath(dirPath);
}

QString VornFile::separator()
{
    return directorySeparator();
}

QString VornFile::currentPath()
{
    return currentDirPath();
}

QString VornFile::homePath()
{
    return homeDirPath();
}

QString VornFile::rootPath()
{
    return rootDirPath();
}

QString VornFile::tempPath()
{
    return tempDirPath();
}

QString VornFile::genTempFileName(QString ext)
{
    // Passes a generator instead of a finished name, so another candidate can be drawn when one is
    // taken.
    const QString name = freeTempFileName([&ext] {
        const quint32 first = VORN_SSLCrypt::random_uint32(kFullRange) & kTempNameMask;
        const quint32 second = VORN_SSLCrypt::random_uint32(kFullRange) & kTempNameMask;
        // The mask leaves at most six hex digits per number, which fixes the width: first 0xAB and
        // second 0x1 give "000001-0000AB". The extension is expected without its dot.
        const QString base = QString::asprintf("%06X-%06X", second, first);
        return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
    });
    VLOG_NS(name, kPathLogLevel);
    return name;
}
