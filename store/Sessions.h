#pragma once
// Sessions on this computer: each ledger object is one (a window's), named by a text its drafts
// carry as their owner. A session lives as long as its object in a process that still runs; one of
// a process that was killed, or of a computer started again since, has ended.
#include <QString>

// A new session of this process, alive until endLocalSession().
QString startLocalSession();
void endLocalSession(const QString& session);
// Whether `session` (made by startLocalSession() here or in another process) still lives. A session
// of another computer, or of this one before it was started again, has ended.
bool localSessionAlive(const QString& session);

// This process, as a name a file may carry; another process never has it, also after a restart.
QString processMark();
// Whether the process `mark` names still runs.
bool processMarkAlive(const QString& mark);
