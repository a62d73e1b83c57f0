#pragma once
// What start-up checks before any window exists.
#include <QString>

// Whether a graphical session can be opened with the platform Qt would choose; when not, `why`
// says so in words a user reads.
bool canOpenGraphicalSession(QString* why);
