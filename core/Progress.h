#pragma once
// How far a long piece of work has come: `done` of `total` steps. Work that is given no callback
// reports nothing.
#include <QtGlobal>
#include <functional>

using Progress = std::function<void(qint64 done, qint64 total)>;

// Calls `progress` (when there is one) every `every` steps and at the end.
inline void reportProgress(const Progress& progress, qint64 done, qint64 total, qint64 every = 1000)
{
    if (progress && (done % every == 0 || done == total))
        progress(done, total);
}
