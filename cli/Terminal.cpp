/*
 * Reads a password from the controlling terminal with echo turned off, and draws a one-line
 * progress bar on stderr only when stderr is a terminal. ProgressBar::start sets the label, show
 * redraws the bar, clear erases the line, and the destructor calls clear so no partial bar is left
 * behind.
 */
#include "cli/Terminal.h"

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

std::optional<QString> askPassword(const QString& prompt)
{
    // Reading /dev/tty instead of stdin still reaches the user when stdin is redirected; with no
    // terminal the result is nullopt.
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty < 0)
        return std::nullopt;
    const QByteArray question = prompt.toLocal8Bit();
    if (::write(tty, question.constData(), size_t(question.size())) < 0) {
        ::close(tty);
        return std::nullopt;
    }
    termios saved{};
    const bool canHide = ::tcgetattr(tty, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the newline, so the cursor moves past the hidden input.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSANOW, &quiet);
    }
    QByteArray line;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n')
        line.append(c);
    if (canHide)
        ::tcsetattr(tty, TCSANOW, &saved);
    ::close(tty);
    // Drops a carriage return left by input that ends lines with CRLF.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

ProgressBar::ProgressBar() : m_enabled(::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar()
{
    clear();
}

void ProgressBar::start(const QString& label)
{
    m_label = label;
    m_shownPercent = -1;
    if (!m_enabled)
        return;
    std::fprintf(stderr, "\r\033[K%s…", label.toLocal8Bit().constData());
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressBar::show(qint64 done, qint64 total)
{
    if (!m_enabled || total <= 0)
        return;
    // For example, 45 done of 200 gives 22 percent, and 22 * 30 / 100 fills 6 cells.
    const int percent = int(qBound(qint64(0), done * 100 / total, qint64(100)));
    // start resets the shown percent to -1, so the first call always draws and later calls redraw
    // only on change.
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(kWidth - filled, ' ');
    std::fprintf(stderr, "\r\033[K%s  [%s] %3d%%", m_label.toLocal8Bit().constData(), bar.constData(),
                 percent);
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressBar::clear()
{
    // Writes nothing unless a line was drawn since the last clear.
    if (!m_enabled || !m_drawn)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m_drawn = false;
}
