#pragma once
// What start-up checks and sets before any window exists.
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

class QTextStream;
// The application id: the desktop entry's and the metainfo's name, and the desktop file name the
// windows announce.
constexpr const char* kAppId = "org.zendrel.Zendrel";

// `zendrel --help` and `zendrel --version` (arguments without the program's name): the text to
// print, or empty when the arguments ask for neither. Answered before anything else, so neither
// needs a display nor touches the ledger.
QString commandLineAnswer(const QStringList& arguments);

// The arguments (without the program's name) with every file named relative to `folder` (the
// folder the program was started in) made absolute, so that they still name the same files after
// the program has moved to its own folder. Options and server addresses stay as they are.
QStringList withAbsoluteFiles(const QStringList& arguments, const QString& folder);
// The folder the program was started in, kept by main() before it moves to its own.
void setStartFolder(const QString& folder);
QString startFolder();

// Whether a graphical session can be opened with the platform Qt would choose; when not, `why`
// says so in words a user reads.
bool canOpenGraphicalSession(QString* why);

// The ledger icon at every size it is drawn in.
QIcon programIcon();

// For checking an installation without a person: started with kReportStartOption, the program
// starts as always, and when the login dialog is up it writes to standard output where its
// read-only files and the ledger were found, then closes the dialog. Any other dialog on the way
// is written out and closed as well. exitCode() is 0 only when the login dialog was shown, every
// file was found and nothing else asked for a person.
class StartupReport : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOption = "--report-start";
    static bool requested(const QStringList& arguments);
    // Writes where the read-only files were found.
    StartupReport();

    int exitCode() const { return m_shown && m_allFound && !m_otherDialog ? 0 : 1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(QWidget* dialog);
    void reportFile(QTextStream& out, const QString& what, const QString& path);

    bool m_shown = false;
    bool m_allFound = false;
    bool m_otherDialog = false;
};
