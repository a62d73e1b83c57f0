/*
 * Reads whole files and writes them through OutputFile, which chooses when built: a QSaveFile for
 * regular or new files, a plain QFile for character devices and FIFOs, or a refusal text. Callers
 * open, write to device(), then commit or cancel; the destructor cancels when neither ran.
 * Failures become FileError with the native path and a reason.
 */
#include "core/Files.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

QByteArray readFile(const QString& fileName)
{
    QFile file(fileName);
    // A lambda, so the message is built after the failure with that moment's errorString.
    const auto fail = [&] {
        return FileError(QStringLiteral("无法读取文件 %1：%2")
                             .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    };
    if (!file.open(QIODevice::ReadOnly))
        throw fail();
    const QByteArray bytes = file.readAll();
    // readAll can stop short on a read error; the error flag tells that apart from an empty file.
    if (file.error() != QFileDevice::NoError)
        throw fail();
    return bytes;
}

void writeFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    OutputFile file(fileName);
    // A short write fails too; on the throw the destructor cancels, dropping the temporary file.
    if (!file.open() || file.device()->write(bytes) != bytes.size() || !file.commit())
        throw FileError(QStringLiteral("无法写入文件 %1：%2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

OutputFile::OutputFile(const QString& fileName)
{
    // What is there now, through symbolic links; a missing file is a new regular one.
    struct stat st;
    // stat follows symbolic links, so a link to /dev/null counts as a device; a failed stat (a
    // missing file) keeps the regular path.
    if (::stat(QFile::encodeName(fileName).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
            m_direct = std::make_unique<QFile>(fileName);
        else if (S_ISDIR(st.st_mode))
            m_refusal = QStringLiteral("这是一个文件夹，不是文件。");
        else
            m_refusal = QStringLiteral("这不是普通文件（而是设备或套接字），不能写入。");
    }
    // A refused target still gets a QSaveFile, so device() is never null; open() fails on the
    // refusal first.
    if (!m_direct)
        m_save = std::make_unique<QSaveFile>(fileName);
}

OutputFile::~OutputFile()
{
    if (!m_done)
        cancel();
}

QIODevice* OutputFile::device() const
{
    return m_direct ? static_cast<QIODevice*>(m_direct.get()) : static_cast<QIODevice*>(m_save.get());
}

bool OutputFile::open()
{
    if (!m_refusal.isEmpty())
        return false;
    return device()->open(QIODevice::WriteOnly);
}

bool OutputFile::commit()
{
    // Marked done first, so the destructor does not cancel again after a failed commit.
    m_done = true;
    if (!m_refusal.isEmpty())
        return false;
    if (m_save)
        return m_save->commit();
    // In place there is no rename: flush and close, and success only when no error is recorded.
    const bool flushed = m_direct->flush();
    m_direct->close();
    return flushed && m_direct->error() == QFileDevice::NoError;
}

void OutputFile::cancel()
{
    m_done = true;
    if (m_save)
        m_save->cancelWriting();
    else if (m_direct)
        m_direct->close();
}

QString OutputFile::errorString() const
{
    return m_refusal.isEmpty() ? device()->errorString() : m_refusal;
}

bool hasExtension(const QString& fileName, const QString& extension)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the file name is looked at, so "a.b/c" has no extension, and "x.tar.zendb" matches
    // ".zendb".
    return dot >= 0 && name.mid(dot).compare(extension, Qt::CaseInsensitive) == 0;
}

QString withExtension(const QString& fileName, const QString& extension)
{
    return hasExtension(fileName, extension) ? fileName : fileName + extension;
}
