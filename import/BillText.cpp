// CSV bills: the encoding chosen over the whole file first, then the records parsed from a window of
// decoded text that holds the record being read (at most a row's worth of characters ahead).
#include "import/BillSources.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <climits>
#include <optional>

namespace {

constexpr qint64 kChunkBytes = 256 * 1024;

bool isTextControl(char16_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x0C) || c == 0x7F;
}

// Walks the bytes of a text in one encoding, piece by piece: counts its characters, control
// characters and the sequences that are no character of the encoding, and the lines that hold them.
// Line breaks are counted as the CSV parser counts them (CR LF, CR or LF); no multi-byte sequence of
// either encoding holds an ASCII byte, so a line is the same in bytes and in characters.
class ByteScan {
public:
    enum class Encoding { Utf8, Gb18030 };
    explicit ByteScan(Encoding encoding) : m_encoding(encoding) {}

    // `badLines` (when given) gets each line that holds a bad sequence, once, in order.
    void feed(const char* data, qsizetype size, QVector<int>* badLines)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        qsizetype i = 0;
        while (i < size) {
            // Printable ASCII between sequences, the bulk of a bill, at once.
            if (m_have == 0) {
                const qsizetype from = i;
                while (i < size && p[i] >= ' ' && p[i] < 0x7F)
                    ++i;
                if (i > from) {
                    chars += i - from;
                    m_cr = false;
                    for (qsizetype k = from; k < i && !m_lineHasText; ++k)
                        m_lineHasText = p[k] > ' ';
                    continue;
                }
            }
            step(p[i++], badLines);
        }
    }
    // An unfinished sequence at the end is a bad one.
    void finish(QVector<int>* badLines)
    {
        if (m_have > 0) {
            bad(badLines);
            m_have = 0;
        }
        if (m_lineHasText)
            ++textLines;
        m_lineHasText = false;
    }

    qint64 chars = 0;
    qint64 invalid = 0;
    qint64 controls = 0;
    qint64 textLines = 0; // lines with a character other than a blank
    qint64 badLineCount = 0;
    int line = 1;

private:
    void bad(QVector<int>* badLines)
    {
        ++invalid;
        ++chars;
        m_lineHasText = true;
        if (m_lastBad != line) {
            m_lastBad = line;
            ++badLineCount;
            if (badLines)
                badLines->append(line);
        }
    }

    void single(unsigned char b)
    {
        ++chars;
        if (b == '\r' || (b == '\n' && !m_cr)) {
            if (m_lineHasText)
                ++textLines;
            m_lineHasText = false;
            if (line < INT_MAX)
                ++line;
        } else if (b > ' ') {
            m_lineHasText = true;
        }
        if (isTextControl(b) || b == 0)
            ++controls;
        m_cr = b == '\r';
    }

    void step(unsigned char b, QVector<int>* badLines)
    {
        if (m_have == 0) {
            start(b, badLines);
            return;
        }
        if (m_encoding == Encoding::Utf8) {
            if (b < m_low || b > m_high) {
                // The lead byte is bad; this one starts afresh (it may be a line break).
                bad(badLines);
                m_have = 0;
                start(b, badLines);
                return;
            }
            m_low = 0x80;
            m_high = 0xBF;
            if (--m_need == 0) {
                m_have = 0;
                ++chars;
                m_lineHasText = true;
                m_cr = false;
            }
            return;
        }
        // GB18030: two bytes (lead, 40-7E or 80-FE) or four (lead, 30-39, 81-FE, 30-39).
        m_seq[m_have++] = b;
        bool fits = false;
        switch (m_have) {
        case 2: fits = (b >= 0x40 && b <= 0xFE && b != 0x7F) || (b >= 0x30 && b <= 0x39); break;
        case 3: fits = b >= 0x81 && b <= 0xFE; break;
        case 4: fits = b >= 0x30 && b <= 0x39; break;
        default: break;
        }
        if (!fits) {
            // The lead byte is bad; the bytes after it are read again, as the decoder does.
            unsigned char again[4];
            const int count = m_have - 1;
            std::copy(m_seq + 1, m_seq + m_have, again);
            m_have = 0;
            bad(badLines);
            for (int k = 0; k < count; ++k)
                step(again[k], badLines);
            return;
        }
        const bool done = (m_have == 2 && b >= 0x40) || m_have == 4;
        if (!done)
            return;
        m_have = 0;
        m_cr = false;
        m_lineHasText = true;
        if (m_seq[1] >= 0x40) {
            ++chars;
            return;
        }
        // Four bytes name a code point only in two ranges (the rest of the BMP and the planes above).
        const long index = ((long(m_seq[0]) - 0x81) * 10 + (m_seq[1] - 0x30)) * 1260 +
                           (long(m_seq[2]) - 0x81) * 10 + (m_seq[3] - 0x30);
        if (index <= 39419 || (index >= 189000 && index <= 1237575))
            ++chars;
        else
            bad(badLines);
    }

    void start(unsigned char b, QVector<int>* badLines)
    {
        if (b < 0x80) {
            single(b);
            return;
        }
        m_cr = false;
        if (m_encoding == Encoding::Gb18030) {
            if (b == 0x80 || b == 0xFF) {
                bad(badLines);
                return;
            }
            m_seq[0] = b;
            m_have = 1;
            return;
        }
        m_low = 0x80;
        m_high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            m_need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            m_need = 2;
            if (b == 0xE0)
                m_low = 0xA0;
            else if (b == 0xED)
                m_high = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            m_need = 3;
            if (b == 0xF0)
                m_low = 0x90;
            else if (b == 0xF4)
                m_high = 0x8F;
        } else {
            bad(badLines);
            return;
        }
        m_have = 1;
    }

    Encoding m_encoding;
    int m_have = 0; // bytes of the sequence read so far
    int m_need = 0; // UTF-8: bytes still to come
    unsigned char m_low = 0x80, m_high = 0xBF;
    unsigned char m_seq[4] = {};
    bool m_cr = false;
    bool m_lineHasText = false;
    int m_lastBad = 0;
};

QString notABill(const QString& path, const QString& why)
{
    return QStringLiteral("文件 %1 不是账单：%2请选择 CSV 或 xlsx 格式的账单文件。")
        .arg(shownPath(path), why);
}

// How the text of a file is decoded, chosen by reading all of it once.
struct TextEncoding {
    QString name;
    QStringConverter::Encoding encoding = QStringConverter::Utf8; // unless GB18030
    bool gb18030 = false;
    qint64 skip = 0;       // the byte order mark
    bool badBytes = false; // some bytes are no character of the encoding
};

TextEncoding chooseEncoding(QFile& file, const QString& path, const Progress& progress)
{
    const QByteArray head = file.peek(3);
    TextEncoding chosen;
    chosen.name = QStringLiteral("UTF-8");
    bool utf16 = false;
    if (head.startsWith("\xEF\xBB\xBF")) {
        chosen.skip = 3;
    } else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        const bool little = head.startsWith("\xFF\xFE");
        chosen.name = little ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE");
        chosen.encoding = little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        chosen.skip = 2;
        utf16 = true;
    }
    const bool gbKnown = QStringDecoder("GB18030").isValid();
    ByteScan utf8(ByteScan::Encoding::Utf8);
    ByteScan gb(ByteScan::Encoding::Gb18030);
    QStringDecoder wide(chosen.encoding);
    qint64 wideChars = 0, wideControls = 0;
    bool text = false;
    file.seek(chosen.skip);
    QByteArray chunk;
    const qint64 size = file.size();
    while (!file.atEnd()) {
        chunk = file.read(kChunkBytes);
        if (chunk.isEmpty())
            break;
        // This reading is the first half of the work, the decoding the second.
        if (progress)
            progress(file.pos(), 2 * size);
        if (utf16) {
            const QString part = wide.decode(chunk);
            wideChars += part.size();
            for (const QChar c : part) {
                text = text || c.unicode() > ' ';
                if (c.unicode() == 0 || isTextControl(c.unicode()))
                    ++wideControls;
            }
            continue;
        }
        if (chunk.contains('\0'))
            throw ImportError(notABill(path, QStringLiteral("不是文本文件。")));
        for (const char c : chunk)
            if (static_cast<unsigned char>(c) > ' ') {
                text = true;
                break;
            }
        utf8.feed(chunk.constData(), chunk.size(), nullptr);
    }
    if (file.error() != QFileDevice::NoError)
        throw ImportError(
            QStringLiteral("无法读取文件 %1。（详情：%2）").arg(shownPath(path), file.errorString()));
    utf8.finish(nullptr);
    // Text that is not all UTF-8 is read again as GB18030.
    if (!utf16 && chosen.skip == 0 && gbKnown && utf8.invalid > 0) {
        file.seek(0);
        while (!file.atEnd()) {
            chunk = file.read(kChunkBytes);
            if (chunk.isEmpty())
                break;
            gb.feed(chunk.constData(), chunk.size(), nullptr);
        }
        gb.finish(nullptr);
    }

    qint64 chars = wideChars, controls = wideControls;
    if (!utf16) {
        // The encoding with fewer bad sequences; a few of them make bad rows, not a bad bill.
        const bool useGb = chosen.skip == 0 && gbKnown && utf8.invalid > 0 && gb.invalid < utf8.invalid;
        const ByteScan& scan = useGb ? gb : utf8;
        if (useGb) {
            chosen.name = QStringLiteral("GB18030");
            chosen.gb18030 = true;
        }
        if (scan.badLineCount * 2 > scan.textLines)
            throw ImportError(
                notABill(path, QStringLiteral("无法识别文件的编码（既不是 UTF-8 也不是 GB18030）。")));
        chars = scan.chars;
        controls = scan.controls;
        chosen.badBytes = scan.invalid > 0;
    }
    // Text has next to no control characters; a binary file is full of them.
    if (controls > 0 && controls * 200 > chars)
        throw ImportError(notABill(path, QStringLiteral("不是文本文件。")));
    if (!text)
        throw ImportError(QStringLiteral("文件 %1 是空的。").arg(shownPath(path)));
    return chosen;
}

enum class Outcome { Row, Blank, Unclosed, TooLong };

// Parses the record at `pos` of `text` (RFC 4180: quoted fields with "" and line breaks) into `row`.
// `complete`: nothing follows `text`. Row and Blank move `pos` and `line` past the record and set
// `lastLine` to the record's last line; Unclosed (a quote that never ends) and TooLong (the record
// does not end within `text`) leave them.
Outcome parseRecord(QStringView text, bool complete, char16_t sep, int maxColumns, qsizetype& pos, int& line,
                    int& lastLine, BillRow& row)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = pos;
    int ln = line;
    row.clear();
    row.line = ln;
    int columns = 0;
    qsizetype fieldStart = 0;
    bool atEnd = false;
    const auto endField = [&] {
        if (columns < maxColumns) {
            if (row.text.size() > fieldStart)
                row.cells.append(BillRow::Cell{columns, int(row.text.size())});
        } else {
            row.text.truncate(fieldStart);
        }
        ++columns;
        fieldStart = row.text.size();
    };
    for (;;) {
        if (i >= n) {
            if (!complete)
                return Outcome::TooLong;
            endField();
            atEnd = true;
            break;
        }
        char16_t c = s[i];
        if (c == '"' && row.text.size() == fieldStart) {
            // A quoted field: "" is a quote, line breaks belong to the field.
            ++i;
            for (;;) {
                if (i >= n)
                    return complete ? Outcome::Unclosed : Outcome::TooLong;
                if (s[i] == '"') {
                    if (i + 1 >= n && !complete)
                        return Outcome::TooLong;
                    if (i + 1 < n && s[i + 1] == '"') {
                        row.text.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                qsizetype end = i;
                while (end < n && s[end] != '"') {
                    if (s[end] == '\n') {
                        ++ln;
                    } else if (s[end] == '\r') {
                        if (end + 1 >= n && !complete)
                            return Outcome::TooLong;
                        if (!(end + 1 < n && s[end + 1] == '\n'))
                            ++ln;
                    }
                    ++end;
                }
                row.text.append(QStringView(s + i, end - i));
                i = end;
            }
            continue;
        }
        if (c == sep) {
            endField();
            ++i;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 >= n && !complete)
                return Outcome::TooLong;
            i += (c == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
            endField();
            lastLine = ln;
            ++ln;
            pos = i;
            line = ln;
            row.width = columns;
            break;
        } else {
            // A run of plain characters up to the next separator or line break, copied at once.
            qsizetype end = i + 1;
            while (end < n && s[end] != sep && s[end] != '\r' && s[end] != '\n')
                ++end;
            row.text.append(QStringView(s + i, end - i));
            i = end;
        }
    }
    if (atEnd) {
        lastLine = ln;
        pos = i;
        line = ln;
        row.width = columns;
    }
    if (columns > maxColumns) {
        const int width = columns;
        const int first = row.line;
        row.clear();
        row.line = first;
        row.problem = QStringLiteral("有 %1 列，超过了 %2 列").arg(width).arg(maxColumns);
    }
    return row.filledCells() > 0 || !row.problem.isEmpty() ? Outcome::Row : Outcome::Blank;
}

// Where the line at `from` ends, past its line break; the end of the text without one.
qsizetype afterLine(QStringView text, qsizetype from)
{
    qsizetype i = from;
    while (i < text.size() && text[i] != QLatin1Char('\n') && text[i] != QLatin1Char('\r'))
        ++i;
    if (i < text.size())
        i +=
            (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ? 2 : 1;
    return i;
}

// The separator (comma, semicolon or tab) under which the first lines form the most regular table.
QChar detectSeparator(QStringView sample, bool complete, int maxColumns)
{
    // A line cut in the middle costs one row of the sample.
    if (!complete) {
        const qsizetype lastBreak = sample.lastIndexOf(QLatin1Char('\n'));
        if (lastBreak > 0)
            sample.truncate(lastBreak + 1);
    }
    QChar best = QLatin1Char(',');
    qint64 bestScore = -1;
    BillRow row;
    for (const char16_t sep : {u',', u';', u'\t'}) {
        QHash<int, int> widths;
        bool header = false;
        qsizetype pos = 0;
        int line = 1, lastLine = 1;
        while (pos < sample.size()) {
            const Outcome o = parseRecord(sample, true, sep, maxColumns, pos, line, lastLine, row);
            if (o == Outcome::Unclosed || o == Outcome::TooLong) {
                // Only the line of the open quote is lost.
                pos = afterLine(sample, pos);
                ++line;
                continue;
            }
            if (o != Outcome::Row || !row.problem.isEmpty())
                continue;
            if (row.width > 1)
                ++widths[row.filledWidth()];
            header = header || headerScore(row) > 0;
        }
        int regular = 0;
        for (auto it = widths.cbegin(); it != widths.cend(); ++it)
            if (it.key() > 1)
                regular = qMax(regular, it.value());
        const qint64 score = (header ? 1000000 : 0) + regular;
        if (score > bestScore) {
            bestScore = score;
            best = QChar(sep);
        }
    }
    return best;
}

class TextBill final : public RowSource {
public:
    TextBill(const QString& path, const BillLimits& limits, const Progress& progress)
        : m_path(path), m_file(path), m_limits(limits), m_progress(progress),
          m_window(qMax(limits.rowChars, 64))
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw ImportError(
                QStringLiteral("无法读取文件 %1。（详情：%2）").arg(shownPath(path), m_file.errorString()));
        m_size = m_file.size();
        const TextEncoding chosen = chooseEncoding(m_file, path, progress);
        format = chosen.name;
        m_decoder = chosen.gb18030 ? QStringDecoder("GB18030") : QStringDecoder(chosen.encoding);
        // The lines with bad bytes are found again as the text is read.
        if (chosen.badBytes)
            m_scan.emplace(chosen.gb18030 ? ByteScan::Encoding::Gb18030 : ByteScan::Encoding::Utf8);
        m_file.seek(chosen.skip);
        m_done = chosen.skip;
        // The first lines decide the separator.
        fill(qMax<qsizetype>(m_window, 64 * 1024));
        const QStringView sample = QStringView(m_buffer).left(64 * 1024);
        separator = detectSeparator(sample, m_eof && sample.size() == m_buffer.size(), limits.columns);
        m_badReason = QStringLiteral("含有不是 %1 编码的字节").arg(format);
    }

    bool next(BillRow& row) override
    {
        for (;;) {
            fill(m_window);
            if (m_start >= m_buffer.size() && m_eof)
                return false;
            // Empty lines, however many, at once.
            const QChar* s = m_buffer.constData();
            const qsizetype n = m_buffer.size();
            const qsizetype before = m_start;
            while (m_start < n && (s[m_start] == QLatin1Char('\n') || s[m_start] == QLatin1Char('\r'))) {
                if (s[m_start] == QLatin1Char('\r') && m_start + 1 == n && !m_eof)
                    break;
                m_start += (s[m_start] == QLatin1Char('\r') && m_start + 1 < n &&
                            s[m_start + 1] == QLatin1Char('\n'))
                               ? 2
                               : 1;
                if (m_line < INT_MAX)
                    ++m_line;
            }
            if (m_start > before)
                continue;
            const QStringView view = QStringView(m_buffer).mid(m_start, m_window);
            const bool complete = m_eof && m_start + view.size() == m_buffer.size();
            qsizetype pos = 0;
            int line = m_line, lastLine = m_line;
            const Outcome o =
                parseRecord(view, complete, separator.unicode(), m_limits.columns, pos, line, lastLine, row);
            if (o == Outcome::Row || o == Outcome::Blank) {
                const int first = m_line;
                m_start += pos;
                m_line = line;
                if (o == Outcome::Blank)
                    continue;
                if (hasBadLine(first, lastLine)) {
                    row.clear();
                    row.line = first;
                    row.problem = m_badReason;
                }
                return true;
            }
            // A quote that never ends, or a record longer than a row may be: only its first line
            // is lost, and reading goes on at the next.
            row.clear();
            row.line = m_line;
            row.problem = o == Outcome::Unclosed
                              ? QStringLiteral("引号没有结束")
                              : QStringLiteral("这一行超过 %1 个字符").arg(m_limits.rowChars);
            const qint64 failedAt = m_base + m_start + view.size();
            skipLine();
            // Reading the same text again after each such line is bounded: past twice the file,
            // the rest of what the record took is skipped as well.
            const qint64 again = failedAt - (m_base + m_start);
            if (again > 0) {
                m_reread += again;
                if (m_reread > 2 * m_size + m_window)
                    skipTo(failedAt);
            }
            return true;
        }
    }

private:
    // Makes sure the window holds `wanted` characters from the current record on, or all that is left.
    void fill(qsizetype wanted)
    {
        if (m_buffer.size() - m_start >= wanted || m_eof)
            return;
        if (m_start > 0) {
            m_buffer.remove(0, m_start);
            m_base += m_start;
            m_start = 0;
        }
        while (m_buffer.size() < 2 * wanted && !m_eof)
            readChunk();
    }

    void readChunk()
    {
        m_bytes.resize(kChunkBytes);
        const qint64 n = m_file.read(m_bytes.data(), kChunkBytes);
        if (n < 0)
            throw ImportError(
                QStringLiteral("无法读取文件 %1。（详情：%2）").arg(shownPath(m_path), m_file.errorString()));
        m_bytes.truncate(n);
        if (m_scan)
            m_scan->feed(m_bytes.constData(), n, &m_badLines);
        const qsizetype old = m_buffer.size();
        m_buffer.resize(old + m_decoder.requiredSpace(n));
        QChar* end = m_decoder.appendToBuffer(m_buffer.data() + old, m_bytes);
        m_buffer.truncate(end - m_buffer.constData());
        m_done += n;
        if (n == 0 || m_file.atEnd()) {
            m_eof = true;
            if (m_scan)
                m_scan->finish(&m_badLines);
        }
        if (m_progress)
            m_progress(m_size + qMin(m_done, m_size), 2 * m_size);
    }

    // Whether a bad byte sits on one of the lines first..last.
    bool hasBadLine(int first, int last)
    {
        while (m_badAt < m_badLines.size() && m_badLines[m_badAt] < first)
            ++m_badAt;
        if (m_badAt > 4096 && m_badAt * 2 > m_badLines.size()) {
            m_badLines.remove(0, m_badAt);
            m_badAt = 0;
        }
        return m_badAt < m_badLines.size() && m_badLines[m_badAt] <= last;
    }

    // Moves past the next line break (CR LF, CR or LF), reading on as far as it takes.
    void skipLine()
    {
        for (;;) {
            qsizetype i = m_start;
            const qsizetype n = m_buffer.size();
            const QChar* s = m_buffer.constData();
            while (i < n && s[i] != QLatin1Char('\n') && s[i] != QLatin1Char('\r'))
                ++i;
            if (i < n) {
                if (s[i] == QLatin1Char('\r') && i + 1 == n && !m_eof) {
                    m_start = i;
                    fill(2);
                    continue;
                }
                m_start =
                    i + ((s[i] == QLatin1Char('\r') && i + 1 < n && s[i + 1] == QLatin1Char('\n')) ? 2 : 1);
                if (m_line < INT_MAX)
                    ++m_line;
                return;
            }
            m_start = n;
            if (m_eof)
                return;
            fill(m_window);
        }
    }

    // Moves to `target` (a place in the text) and past the line it is on, counting the lines passed.
    void skipTo(qint64 target)
    {
        while (m_base + m_start < target && m_start < m_buffer.size()) {
            const QChar c = m_buffer.at(m_start);
            if (c == QLatin1Char('\n') ||
                (c == QLatin1Char('\r') &&
                 !(m_start + 1 < m_buffer.size() && m_buffer.at(m_start + 1) == QLatin1Char('\n'))))
                ++m_line;
            ++m_start;
        }
        skipLine();
    }

    QString m_path;
    QFile m_file;
    BillLimits m_limits;
    Progress m_progress;
    qsizetype m_window;
    qint64 m_size = 0;
    qint64 m_done = 0;
    QStringDecoder m_decoder;
    std::optional<ByteScan> m_scan;
    QVector<int> m_badLines;
    qsizetype m_badAt = 0;
    QString m_badReason;
    QByteArray m_bytes;
    QString m_buffer;      // decoded text from the current record on
    qint64 m_base = 0;     // where the buffer starts in the text
    qsizetype m_start = 0; // the current record in the buffer
    int m_line = 1;
    bool m_eof = false;
    qint64 m_reread = 0;
};

} // namespace

std::unique_ptr<RowSource> openTextBill(const QString& path, const BillLimits& limits,
                                        const Progress& progress)
{
    return std::make_unique<TextBill>(path, limits, progress);
}
