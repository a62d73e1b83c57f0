#pragma once
// Starting another program without waiting for it.
#include <QString>

// Starts `program` (its quotes removed) with the parameter text split as a shell would, in
// `workingDir` when that folder exists, else in the current folder. Returns whether it started.
bool startProgram(const QString& program, const QString& parameters, const QString& workingDir = QString());
