#pragma once
// What the command line needs of the terminal: a password typed without echo, and a progress bar on
// stderr while long work runs.
#include <QString>
#include <optional>

// Asks on the terminal (/dev/tty, not stdin) with echo off; nothing when there is no terminal.
std::optional<QString> askPassword(const QString& prompt);

// A bar on stderr, "导出  [#######             ]  35%", redrawn as work goes on and cleared at the
// end. It shows only when stderr is a terminal, so logs of scheduled jobs stay clean.
class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Starts a step: its label alone until the first progress of it arrives.
    void start(const QString& label);
    void show(qint64 done, qint64 total);
    void clear();

private:
    bool m_enabled;
    QString m_label;
    int m_shownPercent = -1;
    bool m_drawn = false;
};
