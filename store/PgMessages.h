#pragma once
// libpq's usual reasons for a failed connection, said in Chinese: what went wrong and what to do,
// with libpq's own text kept as the detail.
#include <QString>

// The message for libpq's text `why` (PQerrorMessage of a failed connection); `why` itself, plainly,
// when it is none of the usual ones.
QString connectionFailureText(const QString& why);
