#pragma once
// Whole files in and out. A file is written whole or not at all: a failure never leaves half a file
// under the real name (a device or a pipe, which cannot be replaced, is written in place).
#include <QByteArray>
#include <QString>
#include <memory>

class QFile;
class QIODevice;
class QSaveFile;

QByteArray readFile(const QString& fileName);
void writeFileAtomically(const QString& fileName, const QByteArray& bytes);

// A file a command writes (an export, a report, a picture). A regular file, or a new name, is
// written under a temporary name beside it and takes the real name only on commit(), so a failure
// leaves the target as it was. A character device or a FIFO (/dev/null, /dev/stdout, a pipe), also
// behind a symbolic link, is written in place: it has no contents to keep, and renaming a file over
// it would put a regular file in the device's place. A folder or any other kind of file (a block
// device, a socket) is refused: open() fails with a reason. Used like QSaveFile.
class OutputFile {
public:
    explicit OutputFile(const QString& fileName);
    ~OutputFile(); // without commit(), the temporary file is dropped
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The device to write to; it exists from the start, open or not.
    QIODevice* device() const;
    bool open();
    bool commit();
    void cancel();
    QString errorString() const;
    // Whether the target is written in place (a device or a FIFO), with nothing to take back.
    bool inPlace() const { return m_direct != nullptr; }

private:
    QString m_refusal;
    std::unique_ptr<QSaveFile> m_save;
    std::unique_ptr<QFile> m_direct;
    bool m_done = false;
};

// Whether the file name's extension (from its last point on) is `extension` (".zendb"), any case.
bool hasExtension(const QString& fileName, const QString& extension);
// The name as typed when it has the extension, else with the extension appended.
QString withExtension(const QString& fileName, const QString& extension);
