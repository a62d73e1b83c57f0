#pragma once
// The fonts every text falls back on, for windows, previews and prints alike.
#include <QStringList>

// After the family a text asks for by name ("Tahoma", "宋体"), in this order: Latin, Chinese, the
// rare characters of names (CJK Extension B), emoji. Outline fonts come first, so emoji print as
// shapes; the colour emoji font serves screens for what no other font has.
QStringList fallbackFamilies();
